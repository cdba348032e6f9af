// The records as the backend sends and reads them: camelCase keys, enumerations
// as their text forms, ids as hyphenated UUID text, timestamps as RFC 3339 text.

export type CloneKind = "appInstance" | "webApp";
export type DetectedEngine =
  | "chromium"
  | "electron"
  | "vscodeFamily"
  | "gecko"
  | "qtOrTelegram"
  | "nativeDesktop";
export type LaunchStrategy =
  | "autoDetect"
  | "chromiumProfile"
  | "electronProfile"
  | "geckoProfile"
  | "homeOverride"
  | "nativeLaunch";
export type BadgeStyle = "outlinedLabel" | "cornerPill" | "bottomBanner" | "topRightTag" | "ringOnly" | "none";
export type AppearanceMode = "followSystem" | "light" | "dark";
export type ProxyScheme = "http" | "https" | "socks5";

export interface IconStyleConfig {
  badgeText: string;
  badgeColorHex: string;
  badgeStyle: BadgeStyle;
  showRing: boolean;
  customIconImagePath: string | null;
  labelTextColorHex: string;
  labelOutlineColorHex: string;
  labelPositionY: number;
}

export interface CloneProxyConfig {
  isEnabled: boolean;
  scheme: ProxyScheme;
  host: string;
  port: number;
  bypassList: string;
}

export interface EnvVarEntry {
  key: string;
  value: string;
}

export interface SymlinkShareOptions {
  shareDesktop: boolean;
  shareDocuments: boolean;
  shareDownloads: boolean;
  shareSsh: boolean;
  shareGitConfig: boolean;
  shareDocker: boolean;
  shareShellRc: boolean;
}

export interface CloneInstance {
  id: string;
  name: string;
  kind: CloneKind;
  sourceAppName: string;
  sourceAppPath: string;
  sourceAppId: string;
  detectedEngine: DetectedEngine;
  strategy: LaunchStrategy;
  webUrl: string | null;
  shortcutPath: string;
  wmClassOrAumid: string;
  profileDirectoryPath: string;
  iconPngPath: string;
  iconIcoPath: string;
  iconStyle: IconStyleConfig;
  appearance: AppearanceMode;
  isolateHomeAndKeyring: boolean;
  shareVscodeExtensions: boolean;
  eraseDataOnExit: boolean;
  launchAtStartup: boolean;
  isFavorite: boolean;
  customArguments: string[];
  environmentVariables: EnvVarEntry[];
  symlinkShare: SymlinkShareOptions;
  proxy: CloneProxyConfig;
  notes: string;
  createdAt: string;
  lastLaunchedAt: string | null;
  launchCount: number;
}

export interface RuntimeStatus {
  isRunning: boolean;
  pid: number | null;
  memoryBytes: number;
  processCount: number;
  startedAt: string | null;
}

export interface StorageBreakdown {
  shortcutBytes: number;
  profileDataBytes: number;
  iconBytes: number;
  profileFileCount: number;
  shortcutExists: boolean;
  profileExists: boolean;
  totalBytes: number;
}

export interface CloneView {
  clone: CloneInstance;
  runtime: RuntimeStatus;
  storage: StorageBreakdown;
  isPinned: boolean;
  iconDataUrl: string | null;
}

export interface AppMeta {
  version: string;
  os: string;
  dataRoot: string;
  defaultProfilesRoot: string;
}

export interface InstalledApp {
  name: string;
  executablePath: string;
  desktopEntryOrShortcut: string;
  appId: string;
  iconPath: string | null;
  engine: DetectedEngine;
  recommendedStrategy: LaunchStrategy;
  compatibilityNoteEn: string;
  compatibilityNoteTr: string;
  isVerifiedCompatible: boolean;
}

export interface WebAppPreset {
  id: string;
  name: string;
  url: string;
  defaultBadge: string;
  colorHex: string;
}

export interface CloneSettings {
  defaultProfilesRoot: string;
  defaultAddToDockOrTaskbar: boolean;
  defaultCreateDesktopShortcut: boolean;
  confirmBeforeReset: boolean;
  language: string;
}

export interface CloneWorkspaceGroup {
  id: string;
  name: string;
  colorHex: string;
  cloneIds: string[];
  launchDelayMs: number;
  createdAt: string;
}

export interface CloneCreateSpec {
  kind: CloneKind;
  name: string;
  sourceAppPath: string;
  sourceAppName?: string;
  webUrl: string | null;
  strategy: LaunchStrategy;
  customProfileDirectory: string | null;
  iconStyle: IconStyleConfig;
  appearance: AppearanceMode;
  isolateHomeAndKeyring: boolean;
  shareVscodeExtensions: boolean;
  eraseDataOnExit: boolean;
  launchAtStartup: boolean;
  customArguments: string[];
  environmentVariables: EnvVarEntry[];
  symlinkShare: SymlinkShareOptions;
  proxy: CloneProxyConfig;
  notes: string;
  addToDockOrTaskbar: boolean;
  createDesktopShortcut: boolean;
}

export interface DoctorIssue {
  cloneId: string;
  cloneName: string;
  severity: string;
  message: string;
}

export interface DoctorReport {
  cloneCount: number;
  issues: DoctorIssue[];
}

export interface AutoFixReport {
  fixedCount: number;
  remainingIssues: DoctorIssue[];
}

export interface StopAllResult {
  stoppedCount: number;
}

export interface CacheCleanResult {
  freedBytes: number;
  removedFileCount: number;
  cleanedDirectories: string[];
}

export type RuntimeStatusMap = Record<string, RuntimeStatus>;
