// The create requests: the wizard's, from its fields, and the one-click quick
// clone's, from an installed app. The nested records start from the
// backend's defaults.

import { defaultIconStyle, defaultProxy, defaultSymlinkShare } from "../api/defaults";
import type { CloneCreateSpec, CloneKind, CloneSettings, IconStyleConfig, InstalledApp } from "../api/types";
import { paletteColorAt } from "../texts/format";

export const webAppSourceName = "Isolated Web App";
// The first web preset's address, shown before the person picks another.
export const defaultWebUrl = "https://web.whatsapp.com";
export const defaultBadgeLabel = "İŞ";

export function numberedName(name: string): string {
  return `${name} — 2`;
}

export function workName(name: string): string {
  return `${name} — İş`;
}

export interface WizardFields {
  mode: CloneKind;
  cloneName: string;
  programPath: string;
  sourceAppName: string;
  webUrl: string;
  badgeText: string;
  badgeColorHex: string;
  showRing: boolean;
  profileDirectory: string;
  isolateHome: boolean;
  addToDock: boolean;
  desktopShortcut: boolean;
}

export function initialWizardFields(settings: CloneSettings, initialApp: InstalledApp | null): WizardFields {
  return {
    mode: "appInstance",
    cloneName: initialApp ? numberedName(initialApp.name) : "",
    programPath: initialApp?.executablePath ?? "",
    sourceAppName: initialApp?.name ?? "",
    webUrl: defaultWebUrl,
    badgeText: defaultBadgeLabel,
    badgeColorHex: paletteColorAt(0),
    showRing: true,
    profileDirectory: "",
    isolateHome: true,
    addToDock: settings.defaultAddToDockOrTaskbar,
    desktopShortcut: settings.defaultCreateDesktopShortcut,
  };
}

// Only the fields of the current mode count.
export function canCreate(fields: WizardFields): boolean {
  if (fields.cloneName.trim() === "") return false;
  return fields.mode === "webApp" ? fields.webUrl.trim().length > 3 : fields.programPath.trim() !== "";
}

// The last piece of the path, "\" or "/" alike, without a final ".exe" of any case.
export function programNameFromPath(path: string): string {
  const last = path.slice(Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/")) + 1);
  return last.replace(/\.exe$/i, "");
}

function iconStyle(badgeText: string, badgeColorHex: string, badgeStyle: IconStyleConfig["badgeStyle"], showRing: boolean): IconStyleConfig {
  return { ...defaultIconStyle(), badgeText, badgeColorHex, badgeStyle, showRing };
}

// What a request takes from the wizard or the installed app; the rest is the
// same for both. Without a sourceAppName the key is left out and the backend
// names the program.
type RequestChoices = Pick<
  CloneCreateSpec,
  | "kind"
  | "name"
  | "sourceAppPath"
  | "sourceAppName"
  | "webUrl"
  | "customProfileDirectory"
  | "iconStyle"
  | "isolateHomeAndKeyring"
  | "addToDockOrTaskbar"
  | "createDesktopShortcut"
>;

function createRequest(choices: RequestChoices): CloneCreateSpec {
  return {
    kind: choices.kind,
    name: choices.name,
    sourceAppPath: choices.sourceAppPath,
    ...(choices.sourceAppName !== undefined ? { sourceAppName: choices.sourceAppName } : {}),
    webUrl: choices.webUrl,
    strategy: "autoDetect",
    customProfileDirectory: choices.customProfileDirectory,
    iconStyle: choices.iconStyle,
    appearance: "followSystem",
    isolateHomeAndKeyring: choices.isolateHomeAndKeyring,
    shareVscodeExtensions: true,
    eraseDataOnExit: false,
    launchAtStartup: false,
    customArguments: [],
    environmentVariables: [],
    symlinkShare: defaultSymlinkShare(),
    proxy: defaultProxy(),
    notes: "",
    addToDockOrTaskbar: choices.addToDockOrTaskbar,
    createDesktopShortcut: choices.createDesktopShortcut,
  };
}

export function wizardRequest(fields: WizardFields): CloneCreateSpec {
  const web = fields.mode === "webApp";
  const profileDirectory = fields.profileDirectory.trim();
  // A desktop program typed by hand has no source name yet.
  const sourceAppName = web ? webAppSourceName : fields.sourceAppName;
  return createRequest({
    kind: fields.mode,
    name: fields.cloneName.trim(),
    sourceAppPath: web ? "" : fields.programPath.trim(),
    sourceAppName: sourceAppName !== "" ? sourceAppName : undefined,
    webUrl: web ? fields.webUrl.trim() : null,
    customProfileDirectory: profileDirectory === "" ? null : profileDirectory,
    iconStyle: iconStyle(fields.badgeText.trim(), fields.badgeColorHex, web ? "topRightTag" : "outlinedLabel", fields.showRing),
    isolateHomeAndKeyring: fields.isolateHome,
    addToDockOrTaskbar: fields.addToDock,
    createDesktopShortcut: fields.desktopShortcut,
  });
}

export function quickCloneRequest(app: InstalledApp, cloneCount: number, settings: CloneSettings): CloneCreateSpec {
  return createRequest({
    kind: "appInstance",
    name: numberedName(app.name),
    sourceAppPath: app.executablePath,
    sourceAppName: app.name,
    webUrl: null,
    customProfileDirectory: null,
    iconStyle: iconStyle("2", paletteColorAt(cloneCount), "outlinedLabel", true),
    isolateHomeAndKeyring: true,
    addToDockOrTaskbar: settings.defaultAddToDockOrTaskbar,
    createDesktopShortcut: settings.defaultCreateDesktopShortcut,
  });
}
