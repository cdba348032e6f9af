import { useState } from "react";
import { FolderOpen, Settings } from "lucide-react";
import { api } from "../api";
import type { CloneSettings } from "../api/types";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";
import { FieldRow } from "../inspector/FieldRow";
import { ModalFrame } from "./ModalFrame";

export interface SettingsModalProps {
  lang: Lang;
  settings: CloneSettings;
  onClose: () => void;
  onSave: (settings: CloneSettings) => void;
}

export function SettingsModal({ lang, settings, onClose, onSave }: SettingsModalProps) {
  const t = (key: LabelKey) => translate(lang, key);
  // confirmBeforeReset has no control here; it rides along in the copy.
  const [working, setWorking] = useState<CloneSettings>(() => ({ ...settings }));
  const edit = (change: Partial<CloneSettings>) => setWorking((current) => ({ ...current, ...change }));

  const pickRoot = async () => {
    const path = await api.pickDirectory(t("defaultProfilesRoot"));
    if (path !== null && path !== "") edit({ defaultProfilesRoot: path });
  };

  const footer = (
    <>
      <button type="button" className="btn btn-glass" onClick={onClose}>
        {t("cancel")}
      </button>
      <button type="button" className="btn btn-primary" onClick={() => onSave(working)}>
        {t("saveSettings")}
      </button>
    </>
  );

  return (
    <ModalFrame
      label={t("settingsTitle")}
      width="min(500px, 100%)"
      heading={
        <>
          <Settings size={16} color="#60a5fa" /> {t("settingsTitle")}
        </>
      }
      onClose={onClose}
      footer={footer}
    >
      <FieldRow
        label={t("defaultProfilesRoot")}
        control={(id) => (
          <div style={{ display: "flex", gap: 8 }}>
            <input
              id={id}
              className="input-glass"
              value={working.defaultProfilesRoot}
              onChange={(event) => edit({ defaultProfilesRoot: event.target.value })}
            />
            <button type="button" className="btn btn-glass" aria-label={t("defaultProfilesRoot")} onClick={() => void pickRoot().catch(() => {})}>
              <FolderOpen size={13} />
            </button>
          </div>
        )}
      />
      <FieldRow label={t("languageLabel")}>
        <select className="input-glass" value={working.language} onChange={(event) => edit({ language: event.target.value })}>
          <option value="tr">Türkçe (TR)</option>
          <option value="en">English (EN)</option>
        </select>
      </FieldRow>
      <div className="panel-box">
        <label className="toggle-row">
          <input
            type="checkbox"
            checked={working.defaultAddToDockOrTaskbar}
            onChange={(event) => edit({ defaultAddToDockOrTaskbar: event.target.checked })}
          />
          <span>{t("addToDockOption")}</span>
        </label>
        <label className="toggle-row">
          <input
            type="checkbox"
            checked={working.defaultCreateDesktopShortcut}
            onChange={(event) => edit({ defaultCreateDesktopShortcut: event.target.checked })}
          />
          <span>{t("createDesktopShortcut")}</span>
        </label>
      </div>
    </ModalFrame>
  );
}
