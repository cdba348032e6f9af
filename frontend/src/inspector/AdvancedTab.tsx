import { useId, type CSSProperties } from "react";
import { Check, ChevronDown, ChevronRight, Copy, Download, RotateCcw, Terminal } from "lucide-react";
import type { SymlinkShareOptions } from "../api/types";
import type { WorkingCopy } from "./editing";
import { FieldRow, ToggleRow } from "./FieldRow";
import { parseArguments, parseEnvironment } from "./textLists";
import type { LaunchPreview } from "./useLaunchPreview";

const sharedFolders: [keyof SymlinkShareOptions, string][] = [
  ["shareDesktop", "Desktop"],
  ["shareDocuments", "Documents"],
  ["shareDownloads", "Downloads"],
  ["shareSsh", ".ssh"],
  ["shareGitConfig", ".gitconfig"],
  ["shareDocker", ".docker"],
];

// The two labelled buttons of the last row share what the reset button
// leaves; their labels are wider than that share in both languages, so they
// wrap instead of pushing the reset button out of the panel.
const sharedRowButton: CSSProperties = { flex: 1, minWidth: 0, whiteSpace: "normal", textAlign: "center" };

interface AdvancedTabProps extends WorkingCopy {
  busy: boolean;
  // The two lists as typed; the record always holds their parse.
  argsText: string;
  envText: string;
  onArgsText: (text: string) => void;
  onEnvText: (text: string) => void;
  preview: LaunchPreview;
  onForkWithData: () => void;
  onExport: () => void;
  onResetData: () => void;
}

export function AdvancedTab(props: AdvancedTabProps) {
  const { working, t, edit, editShare, busy, preview } = props;
  const previewId = useId();
  return (
    <>
      <div className="panel-box">
        <ToggleRow checked={working.isolateHomeAndKeyring} onChange={(isolateHomeAndKeyring) => edit({ isolateHomeAndKeyring })}>
          <b>{t("isolateHome")}</b>
          <div className="hint-text">{t("isolateHomeHint")}</div>
        </ToggleRow>
        <ToggleRow checked={working.eraseDataOnExit} onChange={(eraseDataOnExit) => edit({ eraseDataOnExit })}>
          {t("ephemeralMode")}
        </ToggleRow>
        {working.detectedEngine === "vscodeFamily" && (
          <ToggleRow checked={working.shareVscodeExtensions} onChange={(shareVscodeExtensions) => edit({ shareVscodeExtensions })}>
            {t("shareVscodeExt")}
          </ToggleRow>
        )}
      </div>
      <div className="panel-box">
        <b>{t("symlinksTitle")}</b>
        <div className="grid-2">
          {sharedFolders.map(([field, label]) => (
            <ToggleRow key={field} checked={working.symlinkShare[field]} onChange={(value) => editShare({ [field]: value })}>
              {label}
            </ToggleRow>
          ))}
        </div>
      </div>
      <div className="panel-box">
        <FieldRow label={t("customArgsLabel")}>
          <textarea
            className="input-glass"
            rows={2}
            placeholder={"--disable-gpu\n--lang=tr"}
            value={props.argsText}
            onChange={(event) => {
              props.onArgsText(event.target.value);
              edit({ customArguments: parseArguments(event.target.value) });
            }}
          />
        </FieldRow>
        <FieldRow label={t("customEnvLabel")}>
          <textarea
            className="input-glass"
            rows={2}
            placeholder={"NODE_ENV=production\nAPI_TOKEN=..."}
            value={props.envText}
            onChange={(event) => {
              props.onEnvText(event.target.value);
              edit({ environmentVariables: parseEnvironment(event.target.value) });
            }}
          />
        </FieldRow>
      </div>
      <div className="panel-box">
        <button
          type="button"
          className="btn btn-glass"
          style={{ width: "100%", justifyContent: "flex-start" }}
          aria-expanded={preview.open}
          aria-controls={preview.open ? previewId : undefined}
          onClick={preview.toggle}
        >
          <Terminal size={13} />
          <span id={`${previewId}-title`} style={{ flex: 1, textAlign: "left", whiteSpace: "normal" }}>
            {t("launchCmdTitle")}
          </span>
          {preview.open ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
        </button>
        {preview.open && (
          <>
            {/* It scrolls, so the keyboard must reach it; a region takes the toggle's title as its name. */}
            <pre className="code-preview" id={previewId} role="region" tabIndex={0} aria-labelledby={`${previewId}-title`}>
              {preview.text === "" ? "…" : preview.text}
            </pre>
            <div style={{ display: "flex", justifyContent: "flex-end" }}>
              <button type="button" className="btn btn-glass" onClick={preview.copy}>
                {preview.copied ? <Check size={12} /> : <Copy size={12} />} {preview.copied ? t("copied") : t("copyCmd")}
              </button>
            </div>
          </>
        )}
      </div>
      <div style={{ display: "flex", gap: 8 }}>
        <button
          type="button"
          className="btn btn-glass"
          style={sharedRowButton}
          data-control="inspector-fork"
          disabled={busy}
          onClick={props.onForkWithData}
        >
          <Copy size={12} style={{ flexShrink: 0 }} /> {t("forkWithData")}
        </button>
        <button
          type="button"
          className="btn btn-glass"
          style={sharedRowButton}
          data-control="inspector-export"
          disabled={busy}
          onClick={props.onExport}
        >
          <Download size={12} style={{ flexShrink: 0 }} /> {t("exportBackup")}
        </button>
        <button
          type="button"
          className="btn btn-danger"
          style={{ flexShrink: 0 }}
          title={t("resetProfileData")}
          aria-label={t("resetProfileData")}
          data-control="inspector-reset"
          disabled={busy}
          onClick={props.onResetData}
        >
          <RotateCcw size={13} />
        </button>
      </div>
    </>
  );
}
