import { useRef, useState, type CSSProperties, type ReactNode } from "react";
import { Check, ChevronDown, ChevronRight, Copy, Download, RefreshCw, RotateCcw, Terminal, Trash2 } from "lucide-react";
import { api } from "../api";
import type { BadgeStyle, CloneInstance, CloneView, ProxyScheme, SymlinkShareOptions } from "../api/types";
import { argumentsText, environmentText, parseArguments, parseEnvironment, parsePort } from "../inspector/textLists";
import { colorPalette } from "../texts/format";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";
import { initials } from "./CloneCard";

export interface InspectorProps {
  selected: CloneView | null;
  lang: Lang;
  busy: boolean;
  onSaveRebuild: (clone: CloneInstance, resetData: boolean) => void;
  onForkWithData: (clone: CloneInstance) => void;
  onExport: (clone: CloneInstance) => void;
  onDelete: (item: CloneView) => void;
}

type Tab = "appearance" | "network" | "advanced";

const badgeStyles: [BadgeStyle, string][] = [
  ["outlinedLabel", "Outlined Label"],
  ["topRightTag", "Top-Right Tag"],
  ["cornerPill", "Corner Pill"],
  ["bottomBanner", "Bottom Ribbon"],
  ["ringOnly", "Ring Only"],
  ["none", "None"],
];

const proxySchemes: [ProxyScheme, string][] = [
  ["http", "HTTP"],
  ["https", "HTTPS"],
  ["socks5", "SOCKS5"],
];

const sharedFolders: [keyof SymlinkShareOptions, string][] = [
  ["shareDesktop", "Desktop"],
  ["shareDocuments", "Documents"],
  ["shareDownloads", "Downloads"],
  ["shareSsh", ".ssh"],
  ["shareGitConfig", ".gitconfig"],
  ["shareDocker", ".docker"],
];

const copiedForMs = 1800;

// The two labelled buttons of the advanced tab's last row share what the
// reset button leaves; their labels are wider than that share in both
// languages, so they wrap instead of pushing the reset button out of the panel.
const sharedRowButton: CSSProperties = { flex: 1, minWidth: 0, whiteSpace: "normal", textAlign: "center" };

function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

// What makes the working copy start afresh: another clone (or none), a launch
// since the last load, or a rebuilt icon. Status polling changes none of them.
function renewalKey(selected: CloneView | null): string {
  if (!selected) return "none";
  return JSON.stringify([selected.clone.id, selected.clone.lastLaunchedAt, selected.iconDataUrl]);
}

function Toggle({ checked, onChange, children }: { checked: boolean; onChange: (value: boolean) => void; children: ReactNode }) {
  return (
    <label className="toggle-row">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{children}</span>
    </label>
  );
}

export function Inspector({ selected, lang, busy, onSaveRebuild, onForkWithData, onExport, onDelete }: InspectorProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const [tab, setTab] = useState<Tab>("appearance");
  const [working, setWorking] = useState<CloneInstance | null>(null);
  const [argsText, setArgsText] = useState("");
  const [envText, setEnvText] = useState("");
  const [previewOpen, setPreviewOpen] = useState(false);
  const [previewText, setPreviewText] = useState("");
  const [copied, setCopied] = useState(false);
  const [seenKey, setSeenKey] = useState<string | null>(null);
  const [seenFavorite, setSeenFavorite] = useState<boolean | null>(null);
  const previewRequest = useRef(0);

  const key = renewalKey(selected);
  if (key !== seenKey) {
    const copy = selected ? deepCopy(selected.clone) : null;
    setSeenKey(key);
    setSeenFavorite(selected ? selected.clone.isFavorite : null);
    setWorking(copy);
    setArgsText(copy ? argumentsText(copy.customArguments) : "");
    setEnvText(copy ? environmentText(copy.environmentVariables) : "");
    setPreviewOpen(false);
    setPreviewText("");
    previewRequest.current += 1;
  } else if (selected && working && selected.clone.isFavorite !== seenFavorite) {
    // The card's star changes the stored record behind the inspector; no
    // control here edits the mark, so follow it instead of saving it back stale.
    setSeenFavorite(selected.clone.isFavorite);
    setWorking({ ...working, isFavorite: selected.clone.isFavorite });
  }

  if (!selected || !working) {
    return (
      <aside className="inspector">
        <div style={{ padding: 24, textAlign: "center", color: "var(--text-muted)" }}>{t("selectCloneHint")}</div>
      </aside>
    );
  }

  const edit = (change: Partial<CloneInstance>) => setWorking({ ...working, ...change });
  const editIcon = (change: Partial<CloneInstance["iconStyle"]>) => edit({ iconStyle: { ...working.iconStyle, ...change } });
  const editProxy = (change: Partial<CloneInstance["proxy"]>) => edit({ proxy: { ...working.proxy, ...change } });
  const editShare = (change: Partial<SymlinkShareOptions>) => edit({ symlinkShare: { ...working.symlinkShare, ...change } });

  const chooseIcon = async () => {
    const path = await api.pickImageFile(t("customIcon"));
    if (path !== null) setWorking((current) => current && { ...current, iconStyle: { ...current.iconStyle, customIconImagePath: path } });
  };

  const togglePreview = () => {
    const opening = !previewOpen;
    setPreviewOpen(opening);
    if (!opening) return;
    const request = ++previewRequest.current;
    const settle = (text: string) => {
      if (request === previewRequest.current) setPreviewText(text);
    };
    api.previewLaunchCommand(working.id).then(settle, (failure: unknown) => settle(String(failure)));
  };

  const copyPreview = () => {
    if (previewText === "" || !navigator.clipboard) return;
    navigator.clipboard.writeText(previewText).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), copiedForMs);
      },
      () => {},
    );
  };

  const appearanceTab = (
    <>
      <div className="field">
        <label>{t("cloneName")}</label>
        <input className="input-glass" value={working.name} onChange={(event) => edit({ name: event.target.value })} />
        <span className="hint-text">
          {working.kind === "webApp" ? working.webUrl : `${t("sourceApp")}: ${working.sourceAppName}`}
        </span>
      </div>
      {working.kind === "webApp" && (
        <div className="field">
          <label>{t("webUrl")}</label>
          <input className="input-glass" value={working.webUrl ?? ""} onChange={(event) => edit({ webUrl: event.target.value })} />
        </div>
      )}
      <div className="panel-box">
        <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
          {typeof selected.iconDataUrl === "string" && selected.iconDataUrl !== "" ? (
            <img src={selected.iconDataUrl} alt={working.name} style={{ width: 54, height: 54, borderRadius: 13 }} />
          ) : (
            <div className="brand-logo" style={{ width: 54, height: 54 }}>
              {initials(working.name)}
            </div>
          )}
          <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            <b>{t("customIcon")}</b>
            <div style={{ display: "flex", gap: 6 }}>
              <button type="button" className="btn btn-glass" onClick={() => void chooseIcon().catch(() => {})}>
                {t("browse")}
              </button>
              {working.iconStyle.customIconImagePath !== null && (
                <button type="button" className="btn btn-glass" onClick={() => editIcon({ customIconImagePath: null })}>
                  {t("reset")}
                </button>
              )}
            </div>
          </div>
        </div>
        <div className="grid-2">
          <div className="field">
            <label>{t("badgeStyle")}</label>
            <select
              className="input-glass"
              value={working.iconStyle.badgeStyle}
              onChange={(event) => editIcon({ badgeStyle: event.target.value as BadgeStyle })}
            >
              {badgeStyles.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <label>{t("badgeText")}</label>
            <input
              className="input-glass"
              maxLength={10}
              value={working.iconStyle.badgeText}
              onChange={(event) => editIcon({ badgeText: event.target.value })}
            />
          </div>
        </div>
        <div className="field">
          <label>{t("badgeColor")}</label>
          <div className="color-swatches">
            {colorPalette.map((color) => (
              <button
                key={color}
                type="button"
                aria-label={color}
                className={working.iconStyle.badgeColorHex === color ? "swatch active" : "swatch"}
                style={{ background: color }}
                onClick={() => editIcon({ badgeColorHex: color })}
              />
            ))}
          </div>
        </div>
        <Toggle checked={working.iconStyle.showRing} onChange={(showRing) => editIcon({ showRing })}>
          {t("showRing")}
        </Toggle>
      </div>
      <div className="panel-box">
        <div className="field">
          <label>{t("appearance")}</label>
          <select
            className="input-glass"
            value={working.appearance}
            onChange={(event) => edit({ appearance: event.target.value as CloneInstance["appearance"] })}
          >
            <option value="followSystem">{t("followSystem")}</option>
            <option value="light">{t("light")}</option>
            <option value="dark">{t("dark")}</option>
          </select>
        </div>
        <div className="field">
          <label>{t("notesLabel")}</label>
          <textarea
            className="input-glass"
            rows={2}
            placeholder={t("notesPlaceholder")}
            value={working.notes}
            onChange={(event) => edit({ notes: event.target.value })}
          />
        </div>
      </div>
    </>
  );

  const proxyOff = !working.proxy.isEnabled;
  const networkTab = (
    <div className="panel-box">
      <Toggle checked={working.proxy.isEnabled} onChange={(isEnabled) => editProxy({ isEnabled })}>
        <b>{t("proxyEnabled")}</b>
      </Toggle>
      <div className="grid-2">
        <div className="field">
          <label>{t("proxyScheme")}</label>
          <select
            className="input-glass"
            disabled={proxyOff}
            value={working.proxy.scheme}
            onChange={(event) => editProxy({ scheme: event.target.value as ProxyScheme })}
          >
            {proxySchemes.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </div>
        <div className="field">
          <label>{t("proxyPort")}</label>
          <input
            className="input-glass"
            type="number"
            disabled={proxyOff}
            value={working.proxy.port}
            onChange={(event) => editProxy({ port: parsePort(event.target.value) })}
          />
        </div>
      </div>
      <div className="field">
        <label>{t("proxyHost")}</label>
        <input
          className="input-glass"
          disabled={proxyOff}
          placeholder="127.0.0.1 / proxy.company.local"
          value={working.proxy.host}
          onChange={(event) => editProxy({ host: event.target.value })}
        />
      </div>
      <div className="field">
        <label>{t("proxyBypass")}</label>
        <input
          className="input-glass"
          disabled={proxyOff}
          value={working.proxy.bypassList}
          onChange={(event) => editProxy({ bypassList: event.target.value })}
        />
      </div>
    </div>
  );

  const advancedTab = (
    <>
      <div className="panel-box">
        <Toggle checked={working.isolateHomeAndKeyring} onChange={(isolateHomeAndKeyring) => edit({ isolateHomeAndKeyring })}>
          <b>{t("isolateHome")}</b>
          <div className="hint-text">{t("isolateHomeHint")}</div>
        </Toggle>
        <Toggle checked={working.eraseDataOnExit} onChange={(eraseDataOnExit) => edit({ eraseDataOnExit })}>
          {t("ephemeralMode")}
        </Toggle>
        {working.detectedEngine === "vscodeFamily" && (
          <Toggle checked={working.shareVscodeExtensions} onChange={(shareVscodeExtensions) => edit({ shareVscodeExtensions })}>
            {t("shareVscodeExt")}
          </Toggle>
        )}
      </div>
      <div className="panel-box">
        <b>{t("symlinksTitle")}</b>
        <div className="grid-2">
          {sharedFolders.map(([field, label]) => (
            <Toggle key={field} checked={working.symlinkShare[field]} onChange={(value) => editShare({ [field]: value })}>
              {label}
            </Toggle>
          ))}
        </div>
      </div>
      <div className="panel-box">
        <div className="field">
          <label>{t("customArgsLabel")}</label>
          <textarea
            className="input-glass"
            rows={2}
            placeholder={"--disable-gpu\n--lang=tr"}
            value={argsText}
            onChange={(event) => {
              setArgsText(event.target.value);
              edit({ customArguments: parseArguments(event.target.value) });
            }}
          />
        </div>
        <div className="field">
          <label>{t("customEnvLabel")}</label>
          <textarea
            className="input-glass"
            rows={2}
            placeholder={"NODE_ENV=production\nAPI_TOKEN=..."}
            value={envText}
            onChange={(event) => {
              setEnvText(event.target.value);
              edit({ environmentVariables: parseEnvironment(event.target.value) });
            }}
          />
        </div>
      </div>
      <div className="panel-box">
        <button
          type="button"
          className="btn btn-glass"
          style={{ width: "100%", justifyContent: "flex-start" }}
          onClick={togglePreview}
        >
          <Terminal size={13} />
          <span style={{ flex: 1, textAlign: "left", whiteSpace: "normal" }}>{t("launchCmdTitle")}</span>
          {previewOpen ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
        </button>
        {previewOpen && (
          <>
            <pre className="code-preview">{previewText === "" ? "…" : previewText}</pre>
            <div style={{ display: "flex", justifyContent: "flex-end" }}>
              <button type="button" className="btn btn-glass" onClick={copyPreview}>
                {copied ? <Check size={12} /> : <Copy size={12} />} {copied ? t("copied") : t("copyCmd")}
              </button>
            </div>
          </>
        )}
      </div>
      <div style={{ display: "flex", gap: 8 }}>
        <button type="button" className="btn btn-glass" style={sharedRowButton} disabled={busy} onClick={() => onForkWithData(working)}>
          <Copy size={12} style={{ flexShrink: 0 }} /> {t("forkWithData")}
        </button>
        <button type="button" className="btn btn-glass" style={sharedRowButton} disabled={busy} onClick={() => onExport(working)}>
          <Download size={12} style={{ flexShrink: 0 }} /> {t("exportBackup")}
        </button>
        <button
          type="button"
          className="btn btn-danger"
          style={{ flexShrink: 0 }}
          title={t("resetProfileData")}
          aria-label={t("resetProfileData")}
          disabled={busy}
          onClick={() => onSaveRebuild(working, true)}
        >
          <RotateCcw size={13} />
        </button>
      </div>
    </>
  );

  const tabs: [Tab, LabelKey][] = [
    ["appearance", "tabAppearance"],
    ["network", "tabNetwork"],
    ["advanced", "tabAdvanced"],
  ];

  return (
    <aside className="inspector">
      <div className="inspector-tabs">
        {tabs.map(([value, label]) => (
          <button key={value} type="button" className={tab === value ? "tab-btn active" : "tab-btn"} onClick={() => setTab(value)}>
            {t(label)}
          </button>
        ))}
      </div>
      <div className="inspector-body">
        {tab === "appearance" && appearanceTab}
        {tab === "network" && networkTab}
        {tab === "advanced" && advancedTab}
      </div>
      <div className="inspector-footer">
        <button type="button" className="btn btn-danger btn-icon" title={t("delete")} disabled={busy} onClick={() => onDelete(selected)}>
          <Trash2 size={13} />
        </button>
        <button type="button" className="btn btn-primary" style={{ flex: 1 }} disabled={busy} onClick={() => onSaveRebuild(working, false)}>
          <RefreshCw size={13} /> {t("saveAndRebuild")}
        </button>
      </div>
    </aside>
  );
}
