import { Activity, HardDrive, Plus, RefreshCw, Square } from "lucide-react";
import type { CloneView } from "../api/types";
import { sortModes, type CloneTotals, type SortMode } from "../clones/cloneList";
import { formatBytes } from "../texts/format";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";
import type { CloneActions } from "../operations/useCloneOperations";
import { CloneCard } from "./CloneCard";

const sortLabels: Record<SortMode, LabelKey> = {
  favorites: "sortFavorites",
  running: "sortRunning",
  recent: "sortRecent",
  disk: "sortDisk",
};

interface CloneListScreenProps {
  lang: Lang;
  busy: boolean;
  shown: CloneView[];
  totals: CloneTotals;
  sort: SortMode;
  selectedId: string | null;
  onSort: (mode: SortMode) => void;
  onSelect: (id: string) => void;
  onStopAll: () => void;
  onRefresh: () => void;
  onCreateFirst: () => void;
  actions: CloneActions;
}

export function CloneListScreen(props: CloneListScreenProps) {
  const { lang, busy, shown, totals, actions } = props;
  const t = (key: LabelKey) => translate(lang, key);
  return (
    <>
      <div className="overview-strip">
        <div className="overview-stats">
          <span className="stat-chip">
            <Activity size={13} color="#34d399" /> {t("runningCount")}: <b>{totals.running}</b>
          </span>
          <span className="stat-chip">
            {t("totalRam")}: <b>{formatBytes(totals.memoryBytes)}</b>
          </span>
          <span className="stat-chip">
            <HardDrive size={13} color="#60a5fa" /> {t("totalDisk")}: <b>{formatBytes(totals.diskBytes)}</b>
          </span>
        </div>
        <div className="list-controls">
          {/* The stop-all button keeps its place while nothing runs, so the strip
              keeps its height and the cards below never move under the pointer
              when a clone starts or stops. */}
          {totals.running > 0 ? (
            <button type="button" className="btn btn-danger" disabled={busy} onClick={props.onStopAll}>
              <Square size={12} /> {t("stopAll")}
            </button>
          ) : (
            <span className="btn btn-danger reserved-slot" aria-hidden="true">
              <Square size={12} /> {t("stopAll")}
            </span>
          )}
          <button type="button" className="btn btn-glass" data-control="refresh" disabled={busy} onClick={props.onRefresh}>
            <RefreshCw size={12} /> {t("refresh")}
          </button>
        </div>
      </div>
      <div className="list-header">
        <h2>
          {t("navAllClones")} ({shown.length})
        </h2>
        <select
          className="select-glass"
          aria-label={t("sortLabel")}
          value={props.sort}
          onChange={(event) => props.onSort(event.target.value as SortMode)}
        >
          {sortModes.map((mode) => (
            <option key={mode} value={mode}>
              {t(sortLabels[mode])}
            </option>
          ))}
        </select>
      </div>
      {shown.length === 0 ? (
        <div className="empty-state">
          <div className="brand-logo" style={{ width: 52, height: 52, fontSize: 18 }}>
            MV
          </div>
          <h3>{t("emptyTitle")}</h3>
          <p>{t("emptyDesc")}</p>
          <button type="button" className="btn btn-primary" onClick={props.onCreateFirst}>
            <Plus size={13} /> {t("emptyCta")}
          </button>
        </div>
      ) : (
        <div className="clone-list">
          {shown.map((item) => (
            <CloneCard
              key={item.clone.id}
              item={item}
              lang={lang}
              selected={item.clone.id === props.selectedId}
              busy={busy}
              onSelect={props.onSelect}
              actions={actions}
            />
          ))}
        </div>
      )}
    </>
  );
}
