// Small records for tests: every field present, as the backend sends them.

import { defaultIconStyle, defaultProxy, defaultSymlinkShare } from "../api/defaults";
import type { CloneInstance, CloneView, InstalledApp } from "../api/types";

export function cloneRecord(fields: Partial<CloneInstance> = {}): CloneInstance {
  return {
    id: "00000000-0000-4000-8000-000000000001",
    name: "Clone",
    kind: "appInstance",
    sourceAppName: "Program",
    sourceAppPath: "/usr/bin/program",
    sourceAppId: "program",
    detectedEngine: "nativeDesktop",
    strategy: "nativeLaunch",
    webUrl: null,
    shortcutPath: "",
    wmClassOrAumid: "",
    profileDirectoryPath: "/profiles/clone",
    iconPngPath: "",
    iconIcoPath: "",
    iconStyle: { ...defaultIconStyle(), badgeText: "2", badgeColorHex: "#3B82F6" },
    appearance: "followSystem",
    isolateHomeAndKeyring: false,
    shareVscodeExtensions: true,
    eraseDataOnExit: false,
    launchAtStartup: false,
    isFavorite: false,
    customArguments: [],
    environmentVariables: [],
    symlinkShare: defaultSymlinkShare(),
    proxy: defaultProxy(),
    notes: "",
    createdAt: "2024-01-01T00:00:00Z",
    lastLaunchedAt: null,
    launchCount: 0,
    ...fields,
  };
}

export function cloneView(
  fields: Partial<CloneInstance> = {},
  state: { running?: boolean; memory?: number; disk?: number; pinned?: boolean } = {},
): CloneView {
  const running = state.running ?? false;
  return {
    clone: cloneRecord(fields),
    runtime: {
      isRunning: running,
      pid: running ? 4321 : null,
      memoryBytes: state.memory ?? 0,
      processCount: running ? 1 : 0,
      startedAt: null,
    },
    storage: {
      shortcutBytes: 0,
      profileDataBytes: state.disk ?? 0,
      iconBytes: 0,
      profileFileCount: 0,
      shortcutExists: false,
      profileExists: false,
      totalBytes: state.disk ?? 0,
    },
    isPinned: state.pinned ?? false,
    iconDataUrl: null,
  };
}

export function installedApp(fields: Partial<InstalledApp> = {}): InstalledApp {
  return {
    name: "Program",
    executablePath: "/usr/bin/program",
    desktopEntryOrShortcut: "",
    appId: "program",
    iconPath: null,
    engine: "nativeDesktop",
    recommendedStrategy: "autoDetect",
    compatibilityNoteEn: "note",
    compatibilityNoteTr: "not",
    isVerifiedCompatible: false,
    ...fields,
  };
}
