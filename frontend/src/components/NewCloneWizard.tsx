import { useState } from "react";
import { FolderOpen, Globe, Layers, Monitor } from "lucide-react";
import { api } from "../api";
import type { CloneCreateSpec, CloneSettings, InstalledApp, WebAppPreset } from "../api/types";
import { colorPalette } from "../texts/format";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";
import {
  canCreate,
  initialWizardFields,
  numberedName,
  programNameFromPath,
  wizardRequest,
  workName,
  type WizardFields,
} from "../wizard/createRequest";
import { FieldRow } from "../inspector/FieldRow";
import { ModalFrame } from "./ModalFrame";

export interface NewCloneWizardProps {
  lang: Lang;
  settings: CloneSettings;
  installedApps: InstalledApp[];
  webPresets: WebAppPreset[];
  initialApp: InstalledApp | null;
  onClose: () => void;
  onCreate: (spec: CloneCreateSpec, batchCount: number) => void;
}

const batchCounts = [1, 2, 3, 5];
const quickPickLimit = 8;

export function NewCloneWizard({ lang, settings, installedApps, webPresets, initialApp, onClose, onCreate }: NewCloneWizardProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const [fields, setFields] = useState<WizardFields>(() => initialWizardFields(settings, initialApp));
  const [batchCount, setBatchCount] = useState(1);
  const edit = (change: Partial<WizardFields>) => setFields((current) => ({ ...current, ...change }));
  const web = fields.mode === "webApp";

  const browseProgram = async () => {
    const path = await api.pickExecutable(t("pickExecutable"));
    if (path === null) return;
    const name = programNameFromPath(path);
    setFields((current) => ({
      ...current,
      programPath: path,
      sourceAppName: name,
      cloneName: current.cloneName.trim() === "" ? numberedName(name) : current.cloneName,
    }));
  };

  const browseFolder = async () => {
    const path = await api.pickDirectory(t("customDataDir"));
    if (path !== null) edit({ profileDirectory: path });
  };

  const ready = canCreate(fields);
  const footer = (
    <>
      <button type="button" className="btn btn-glass" onClick={onClose}>
        {t("cancel")}
      </button>
      <button
        type="button"
        className="btn btn-primary"
        disabled={!ready}
        onClick={() => ready && onCreate(wizardRequest(fields), batchCount)}
      >
        {t("createBtn")}
        {batchCount > 1 ? ` (×${batchCount})` : ""}
      </button>
    </>
  );

  return (
    <ModalFrame
      label={t("wizardTitle")}
      heading={
        <>
          <Layers size={16} color="#60a5fa" /> {t("wizardTitle")}
        </>
      }
      onClose={onClose}
      footer={footer}
    >
      <div className="grid-2">
        <button
          type="button"
          className={web ? "btn btn-glass" : "btn btn-primary"}
          aria-pressed={!web}
          onClick={() => edit({ mode: "appInstance" })}
        >
          <Monitor size={14} /> {t("modeDesktopApp")}
        </button>
        <button type="button" className={web ? "btn btn-primary" : "btn btn-glass"} aria-pressed={web} onClick={() => edit({ mode: "webApp" })}>
          <Globe size={14} /> {t("modeWebApp")}
        </button>
      </div>

      {web ? (
        <>
          <FieldRow label={t("webUrl")}>
            <input className="input-glass" value={fields.webUrl} onChange={(event) => edit({ webUrl: event.target.value })} />
          </FieldRow>
          <FieldRow label={t("webPresets")} group>
            <div className="preset-grid">
              {webPresets.map((preset) => (
                <button
                  key={preset.id}
                  type="button"
                  className="preset-chip"
                  onClick={() =>
                    edit({
                      webUrl: preset.url,
                      cloneName: numberedName(preset.name),
                      badgeText: preset.defaultBadge,
                      badgeColorHex: preset.colorHex,
                    })
                  }
                >
                  <b style={{ fontSize: 12 }}>{preset.name}</b>
                  <span className="hint-text">{preset.defaultBadge}</span>
                </button>
              ))}
            </div>
          </FieldRow>
        </>
      ) : (
        <>
          <FieldRow
            label={t("pickExecutable")}
            control={(id) => (
              <div style={{ display: "flex", gap: 8 }}>
                <input
                  id={id}
                  className="input-glass"
                  placeholder="C:\Program Files\...\app.exe or /usr/bin/..."
                  value={fields.programPath}
                  onChange={(event) => edit({ programPath: event.target.value })}
                />
                <button type="button" className="btn btn-glass" onClick={() => void browseProgram().catch(() => {})}>
                  {t("browse")}
                </button>
              </div>
            )}
          />
          {installedApps.length > 0 && (
            <FieldRow label={t("installedQuickPick")} group>
              <div className="preset-grid">
                {installedApps.slice(0, quickPickLimit).map((app) => (
                  <button
                    key={`${app.executablePath}${app.name}`}
                    type="button"
                    className="preset-chip"
                    onClick={() => edit({ programPath: app.executablePath, sourceAppName: app.name, cloneName: workName(app.name) })}
                  >
                    <b style={{ fontSize: 12 }}>{app.name}</b>
                    <span className="hint-text">{app.isVerifiedCompatible ? "✓ Verified" : "HOME"}</span>
                  </button>
                ))}
              </div>
            </FieldRow>
          )}
        </>
      )}

      <div className="grid-2">
        <FieldRow label={t("cloneName")}>
          <input
            className="input-glass"
            placeholder="Antigravity — İş"
            value={fields.cloneName}
            onChange={(event) => edit({ cloneName: event.target.value })}
          />
        </FieldRow>
        <FieldRow label={t("badgeText")}>
          <input
            className="input-glass"
            maxLength={10}
            value={fields.badgeText}
            onChange={(event) => edit({ badgeText: event.target.value })}
          />
        </FieldRow>
      </div>

      <div className="grid-2">
        <FieldRow label={t("badgeColor")} group>
          <div className="color-swatches">
            {colorPalette.map((color) => (
              <button
                key={color}
                type="button"
                aria-label={color}
                aria-pressed={fields.badgeColorHex === color}
                className={fields.badgeColorHex === color ? "swatch active" : "swatch"}
                style={{ background: color }}
                onClick={() => edit({ badgeColorHex: color })}
              />
            ))}
          </div>
        </FieldRow>
        <FieldRow label={t("batchCount")} group>
          <div style={{ display: "flex", gap: 6 }}>
            {batchCounts.map((count) => (
              <button
                key={count}
                type="button"
                className={count === batchCount ? "btn btn-primary" : "btn btn-glass"}
                aria-pressed={count === batchCount}
                style={{ flex: 1 }}
                onClick={() => setBatchCount(count)}
              >
                ×{count}
              </button>
            ))}
          </div>
        </FieldRow>
      </div>

      <FieldRow
        label={t("customDataDir")}
        control={(id) => (
          <div style={{ display: "flex", gap: 8 }}>
            <input
              id={id}
              className="input-glass"
              placeholder={settings.defaultProfilesRoot}
              value={fields.profileDirectory}
              onChange={(event) => edit({ profileDirectory: event.target.value })}
            />
            <button type="button" className="btn btn-glass" aria-label={t("customDataDir")} onClick={() => void browseFolder().catch(() => {})}>
              <FolderOpen size={13} />
            </button>
          </div>
        )}
      />

      <div className="panel-box">
        <label className="toggle-row">
          <input type="checkbox" checked={fields.isolateHome} onChange={(event) => edit({ isolateHome: event.target.checked })} />
          <span>
            <b>{t("isolateHome")}</b>
            <div className="hint-text">{t("isolateHomeHint")}</div>
          </span>
        </label>
        <label className="toggle-row">
          <input type="checkbox" checked={fields.addToDock} onChange={(event) => edit({ addToDock: event.target.checked })} />
          <span>{t("addToDockOption")}</span>
        </label>
        <label className="toggle-row">
          <input
            type="checkbox"
            checked={fields.desktopShortcut}
            onChange={(event) => edit({ desktopShortcut: event.target.checked })}
          />
          <span>{t("createDesktopShortcut")}</span>
        </label>
        <label className="toggle-row">
          <input type="checkbox" checked={fields.showRing} onChange={(event) => edit({ showRing: event.target.checked })} />
          <span>{t("showRing")}</span>
        </label>
      </div>
    </ModalFrame>
  );
}
