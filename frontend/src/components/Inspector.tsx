import { useId, useState, type KeyboardEvent } from "react";
import { RefreshCw, Trash2 } from "lucide-react";
import type { CloneInstance, CloneView } from "../api/types";
import { AdvancedTab } from "../inspector/AdvancedTab";
import { AppearanceTab } from "../inspector/AppearanceTab";
import type { WorkingCopy } from "../inspector/editing";
import { NetworkTab } from "../inspector/NetworkTab";
import { argumentsText, environmentText, readPort } from "../inspector/textLists";
import { tabAfterKey, tabs, type Tab } from "../inspector/tabs";
import { useLaunchPreview } from "../inspector/useLaunchPreview";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";

export interface InspectorProps {
  selected: CloneView | null;
  lang: Lang;
  busy: boolean;
  onSaveRebuild: (clone: CloneInstance, resetData: boolean) => void;
  onForkWithData: (clone: CloneInstance) => void;
  onExport: (clone: CloneInstance) => void;
  onDelete: (item: CloneView) => void;
}

function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

// What makes the working copy start afresh: another clone, a launch since
// the last load, or a rebuilt icon. Status polling changes none of them.
function renewalKey(selected: CloneView): string {
  return JSON.stringify([selected.clone.id, selected.clone.lastLaunchedAt, selected.iconDataUrl]);
}

// The panel beside the clone list. The chosen tab stays while the edited
// clone changes; the working copy and what was typed start afresh.
export function Inspector(props: InspectorProps) {
  const [tab, setTab] = useState<Tab>("appearance");
  const t = (key: LabelKey) => translate(props.lang, key);
  if (!props.selected) {
    return (
      <aside className="inspector" aria-label={t("inspectorRegion")}>
        <div style={{ padding: 24, textAlign: "center", color: "var(--text-muted)" }}>{t("selectCloneHint")}</div>
      </aside>
    );
  }
  return <CloneEditor key={renewalKey(props.selected)} {...props} selected={props.selected} tab={tab} onTab={setTab} />;
}

interface CloneEditorProps extends InspectorProps {
  selected: CloneView;
  tab: Tab;
  onTab: (tab: Tab) => void;
}

function CloneEditor({ selected, lang, busy, tab, onTab, onSaveRebuild, onForkWithData, onExport, onDelete }: CloneEditorProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const [working, setWorking] = useState<CloneInstance>(() => deepCopy(selected.clone));
  const [seenFavorite, setSeenFavorite] = useState(selected.clone.isFavorite);
  const [argsText, setArgsText] = useState(() => argumentsText(selected.clone.customArguments));
  const [envText, setEnvText] = useState(() => environmentText(selected.clone.environmentVariables));
  const [portText, setPortText] = useState(() => String(selected.clone.proxy.port));
  const [portInvalid, setPortInvalid] = useState(false);
  const preview = useLaunchPreview(selected.clone.id);
  const panelId = useId();

  if (selected.clone.isFavorite !== seenFavorite) {
    // The card's star changes the stored record behind the inspector; no
    // control here edits the mark, so follow it instead of saving it back stale.
    setSeenFavorite(selected.clone.isFavorite);
    setWorking((current) => ({ ...current, isFavorite: selected.clone.isFavorite }));
  }

  const copy: WorkingCopy = {
    working,
    t,
    edit: (change) => setWorking((current) => ({ ...current, ...change })),
    editIcon: (change) => setWorking((current) => ({ ...current, iconStyle: { ...current.iconStyle, ...change } })),
    editProxy: (change) => setWorking((current) => ({ ...current, proxy: { ...current.proxy, ...change } })),
    editShare: (change) => setWorking((current) => ({ ...current, symlinkShare: { ...current.symlinkShare, ...change } })),
  };

  // The typed port, read as a port; a text that is none stays in the field
  // with its message, and nothing is saved until it is corrected.
  const takePort = (): number | null => {
    const port = readPort(portText);
    setPortInvalid(port === null);
    if (port === null) return null;
    setPortText(String(port));
    copy.editProxy({ port });
    return port;
  };

  const save = (resetData: boolean) => {
    const port = takePort();
    if (port === null) {
      onTab("network");
      return;
    }
    onSaveRebuild({ ...working, proxy: { ...working.proxy, port } }, resetData);
  };

  // The tab list is one stop of the Tab key; the arrow keys, Home and End
  // move between its tabs and select the one they reach.
  const moveBetweenTabs = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = event.altKey || event.ctrlKey || event.metaKey ? null : tabAfterKey(tab, event.key);
    if (next === null) return;
    event.preventDefault();
    onTab(next);
    event.currentTarget.querySelector<HTMLElement>(`[data-tab="${next}"]`)?.focus();
  };

  return (
    <aside className="inspector" aria-label={t("inspectorRegion")}>
      <div className="inspector-tabs" role="tablist" onKeyDown={moveBetweenTabs}>
        {tabs.map(([value, label]) => (
          <button
            key={value}
            type="button"
            role="tab"
            id={`${panelId}-${value}`}
            data-tab={value}
            aria-selected={tab === value}
            aria-controls={panelId}
            tabIndex={tab === value ? 0 : -1}
            className={tab === value ? "tab-btn active" : "tab-btn"}
            onClick={() => onTab(value)}
          >
            {t(label)}
          </button>
        ))}
      </div>
      <div className="inspector-body" role="tabpanel" id={panelId} aria-labelledby={`${panelId}-${tab}`}>
        {tab === "appearance" && <AppearanceTab {...copy} iconDataUrl={selected.iconDataUrl} />}
        {tab === "network" && (
          <NetworkTab
            {...copy}
            portText={portText}
            portInvalid={portInvalid}
            onPortText={setPortText}
            onPortLeave={() => void takePort()}
          />
        )}
        {tab === "advanced" && (
          <AdvancedTab
            {...copy}
            busy={busy}
            argsText={argsText}
            envText={envText}
            onArgsText={setArgsText}
            onEnvText={setEnvText}
            preview={preview}
            onForkWithData={() => onForkWithData(working)}
            onExport={() => onExport(working)}
            onResetData={() => save(true)}
          />
        )}
      </div>
      <div className="inspector-footer">
        <button type="button" className="btn btn-danger btn-icon" title={t("delete")} disabled={busy} onClick={() => onDelete(selected)}>
          <Trash2 size={13} />
        </button>
        <button
          type="button"
          className="btn btn-primary"
          style={{ flex: 1 }}
          data-control="inspector-save"
          disabled={busy}
          onClick={() => save(false)}
        >
          <RefreshCw size={13} /> {t("saveAndRebuild")}
        </button>
      </div>
    </aside>
  );
}
