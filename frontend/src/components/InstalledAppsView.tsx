import { useState } from "react";
import { Plus, RefreshCw, SlidersHorizontal } from "lucide-react";
import type { InstalledApp } from "../api/types";
import { shownInstalledApps } from "../clones/cloneList";
import { strategyLabel } from "../texts/format";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";

export interface InstalledAppsViewProps {
  lang: Lang;
  apps: InstalledApp[];
  search: string;
  busy: boolean;
  onRescan: () => void;
  onQuickClone: (app: InstalledApp) => void;
  onCustomizeClone: (app: InstalledApp) => void;
}

export function InstalledAppsView({ lang, apps, search, busy, onRescan, onQuickClone, onCustomizeClone }: InstalledAppsViewProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const [verifiedOnly, setVerifiedOnly] = useState(false);
  const shown = shownInstalledApps(apps, search, verifiedOnly);

  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <div className="list-header">
        <h2>
          {t("navInstalled")} ({shown.length})
        </h2>
        <div className="list-controls">
          <label className="toggle-row" style={{ alignItems: "center" }}>
            <input type="checkbox" checked={verifiedOnly} onChange={() => setVerifiedOnly((value) => !value)} style={{ top: 0 }} />
            <span>{t("verifiedOnly")}</span>
          </label>
          <button type="button" className="btn btn-glass" disabled={busy} onClick={onRescan}>
            <RefreshCw size={12} /> {t("installedScanBtn")}
          </button>
        </div>
      </div>
      <div className="clone-list">
        {shown.map((app) => (
          <div key={`${app.executablePath}${app.name}`} className="app-catalog-row">
            <div style={{ flex: 1, minWidth: 0 }}>
              <div style={{ display: "flex", alignItems: "center" }}>
                <b>{app.name}</b>
                <span className={app.isVerifiedCompatible ? "pill pill-emerald" : "pill"} style={{ marginLeft: 8 }}>
                  {strategyLabel(app.recommendedStrategy)}
                </span>
              </div>
              <div className="hint-text" style={{ marginTop: 3 }}>
                {lang === "en" ? app.compatibilityNoteEn : app.compatibilityNoteTr}
              </div>
              <div className="hint-text" style={{ marginTop: 2, fontSize: 10.5, opacity: 0.75, wordBreak: "break-all" }}>
                {app.executablePath}
              </div>
            </div>
            <div style={{ display: "flex", gap: 6, flexShrink: 0 }}>
              <button type="button" className="btn btn-primary" disabled={busy} onClick={() => onQuickClone(app)}>
                <Plus size={12} /> {t("quickClone")}
              </button>
              <button type="button" className="btn btn-glass" disabled={busy} onClick={() => onCustomizeClone(app)}>
                <SlidersHorizontal size={12} /> {t("customize")}
              </button>
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
