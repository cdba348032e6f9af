import { Plus, Search, Settings, Stethoscope, Upload, Wrench } from "lucide-react";
import type { AppMeta } from "../api/types";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";

interface TitleBarProps {
  lang: Lang;
  meta: AppMeta | null;
  busy: boolean;
  search: string;
  autoFixOffer: boolean;
  onSearch: (text: string) => void;
  onDoctor: () => void;
  onAutoFix: () => void;
  onImport: () => void;
  onNewClone: () => void;
  onSettings: () => void;
}

export function TitleBar(props: TitleBarProps) {
  const { lang, meta, busy } = props;
  const t = (key: LabelKey) => translate(lang, key);
  return (
    <header className="titlebar">
      <div className="brand-group">
        <div className="brand-logo">MV</div>
        <div className="brand-meta">
          <div className="brand-title-row">
            <span className="brand-title">Mirrovane</span>
            {meta && (
              <span className="version-pill">
                v{meta.version} · {meta.os.toUpperCase()}
              </span>
            )}
          </div>
          <div className="brand-sub">{t("appSubtitle")}</div>
        </div>
      </div>
      <div className="titlebar-actions">
        <div className="search-box">
          <Search size={13} />
          <input
            aria-label={t("searchPlaceholder")}
            placeholder={t("searchPlaceholder")}
            value={props.search}
            onChange={(event) => props.onSearch(event.target.value)}
          />
        </div>
        <button type="button" className="btn btn-glass" data-control="doctor" disabled={busy} onClick={props.onDoctor}>
          <Stethoscope size={13} /> {t("doctor")}
        </button>
        {props.autoFixOffer && (
          <button type="button" className="btn btn-emerald" disabled={busy} onClick={props.onAutoFix}>
            <Wrench size={13} /> {t("doctorAutoFix")}
          </button>
        )}
        <button type="button" className="btn btn-glass" disabled={busy} onClick={props.onImport}>
          <Upload size={13} /> {t("importBackup")}
        </button>
        <button type="button" className="btn btn-primary" data-control="new-clone" disabled={busy} onClick={props.onNewClone}>
          <Plus size={13} /> {t("newClone")}
        </button>
        <button type="button" className="btn btn-glass btn-icon" title={t("settings")} onClick={props.onSettings}>
          <Settings size={14} />
        </button>
      </div>
    </header>
  );
}
