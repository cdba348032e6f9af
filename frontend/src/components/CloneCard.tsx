import { memo, type KeyboardEvent } from "react";
import type { CloneView } from "../api/types";
import type { CloneActions } from "../operations/useCloneOperations";
import { formatBytes, strategyLabel } from "../texts/format";
import { translate, type Lang } from "../texts/translate";
import { cardIcon } from "./cardIcons";

export interface CloneCardProps {
  item: CloneView;
  lang: Lang;
  selected: boolean;
  busy: boolean;
  onSelect: (id: string) => void;
  // Stable for the life of the list, like onSelect: a card is drawn again
  // only when its clone, its selection, the busy state or the language change.
  actions: CloneActions;
}

export function initials(name: string): string {
  return Array.from(name).slice(0, 2).join("").toUpperCase();
}

export const CloneCard = memo(function CloneCard({ item, lang, selected, busy, onSelect, actions }: CloneCardProps) {
  const { clone, runtime, storage } = item;
  const t = (key: Parameters<typeof translate>[1]) => translate(lang, key);
  const notes = clone.notes.trim();
  const select = () => onSelect(clone.id);
  // Enter and Space select the card itself; on its buttons they stay the buttons' own.
  const selectByKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    select();
  };

  return (
    <div
      className={selected ? "clone-card selected" : "clone-card"}
      role="group"
      tabIndex={0}
      data-clone-id={clone.id}
      aria-label={clone.name}
      aria-current={selected ? "true" : undefined}
      onClick={select}
      onKeyDown={selectByKey}
    >
      <div className="clone-tier-top">
        <div className="clone-icon-wrap">
          {typeof item.iconDataUrl === "string" && item.iconDataUrl !== "" ? (
            <img className="clone-icon-img" src={item.iconDataUrl} alt={clone.name} />
          ) : (
            <div className="brand-logo" style={{ width: 46, height: 46 }}>
              {initials(clone.name)}
            </div>
          )}
          {runtime.isRunning && <span className="running-dot" />}
        </div>
        <div className="clone-info">
          <div className="clone-title-row">
            <span className="clone-name">{clone.name}</span>
            <span className="pill">{clone.kind === "webApp" ? "Web App" : strategyLabel(clone.strategy)}</span>
            {clone.proxy.isEnabled && clone.proxy.host !== "" && (
              <span className="pill pill-emerald">
                {cardIcon("globe", 10)} {clone.proxy.scheme.toUpperCase()}
              </span>
            )}
            {clone.eraseDataOnExit && <span className="pill pill-amber">Ephemeral</span>}
            <button
              type="button"
              className="btn btn-icon"
              title="Favorite"
              aria-pressed={clone.isFavorite}
              style={{ marginLeft: "auto" }}
              onClick={(event) => {
                event.stopPropagation();
                actions.onToggleFavorite(item);
              }}
            >
              {cardIcon("star", 14, {
                color: clone.isFavorite ? "#fbbf24" : "#64748b",
                fill: clone.isFavorite ? "#fbbf24" : "none",
              })}
            </button>
          </div>
          <div className="clone-meta-row">
            {runtime.isRunning ? (
              <span className="status-live">
                {t("running")} · PID {runtime.pid} · {formatBytes(runtime.memoryBytes)}
              </span>
            ) : (
              <span>{t("idle")}</span>
            )}
            <span>·</span>
            <span>
              {t("disk")}: {formatBytes(storage.totalBytes)}
            </span>
            {clone.isolateHomeAndKeyring && (
              <>
                <span>·</span>
                <span style={{ display: "inline-flex", alignItems: "center" }}>
                  {/* A flex item of its own, or the container would drop its leading blank. */}
                  {cardIcon("shield", 11, { color: "#38bdf8" })}
                  <span style={{ whiteSpace: "pre" }}>{" HOME+Keyring"}</span>
                </span>
              </>
            )}
            {notes !== "" && (
              <>
                <span>·</span>
                <span style={{ color: "#93c5fd" }}>{notes}</span>
              </>
            )}
          </div>
        </div>
      </div>
      <div className="clone-tier-actions" onClick={(event) => event.stopPropagation()}>
        <div className="action-row-left">
          {runtime.isRunning ? (
            <button type="button" className="btn btn-danger" disabled={busy} onClick={() => actions.onStop(item)}>
              {cardIcon("square", 12)} {t("stop")}
            </button>
          ) : (
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => actions.onLaunch(item)}>
              {cardIcon("play", 12)} {t("launch")}
            </button>
          )}
          <button
            type="button"
            className={item.isPinned ? "btn btn-emerald" : "btn btn-glass"}
            title={t("pinTaskbar")}
            disabled={busy}
            onClick={() => actions.onTogglePin(item)}
          >
            {item.isPinned ? cardIcon("pinOff", 12) : cardIcon("pin", 12)} {item.isPinned ? t("pinned") : t("unpinned")}
          </button>
        </div>
        <div className="action-row-right">
          <button type="button" className="btn btn-glass btn-icon" title={t("cleanCache")} disabled={busy} onClick={() => actions.onCleanCache(item)}>
            {cardIcon("sparkles", 13)}
          </button>
          <button type="button" className="btn btn-glass btn-icon" title={t("duplicate")} disabled={busy} onClick={() => actions.onDuplicate(item)}>
            {cardIcon("copy", 13)}
          </button>
          <button type="button" className="btn btn-glass btn-icon" title={t("openFolder")} disabled={busy} onClick={() => actions.onOpenFolder(item)}>
            {cardIcon("folderOpen", 13)}
          </button>
          <button type="button" className="btn btn-danger btn-icon" title={t("delete")} disabled={busy} onClick={() => actions.onDelete(item)}>
            {cardIcon("trash", 13)}
          </button>
        </div>
      </div>
    </div>
  );
});
