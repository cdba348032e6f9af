// `api`: the page's only access to the backend. Each wrapper sends its
// command's argument keys exactly as the backend reads them; the pickers open
// the shell's dialogs and give back a path or null.

import { invoke } from "./bridge";
import { backupFilter, exportFileName, imageFilter, openDialog, saveDialog } from "./dialogs";
import type {
  AppMeta,
  AutoFixReport,
  CacheCleanResult,
  CloneCreateSpec,
  CloneInstance,
  CloneSettings,
  CloneView,
  CloneWorkspaceGroup,
  DoctorReport,
  InstalledApp,
  RuntimeStatus,
  RuntimeStatusMap,
  StopAllResult,
  StorageBreakdown,
  WebAppPreset,
} from "./types";

export const api = {
  getAppMeta: () => invoke<AppMeta>("get_app_meta"),
  listClones: () => invoke<CloneView[]>("list_clones_enriched"),
  refreshRuntime: () => invoke<RuntimeStatusMap>("refresh_runtime_statuses"),
  scanInstalledApps: () => invoke<InstalledApp[]>("scan_installed_apps_cmd"),
  getWebPresets: () => invoke<WebAppPreset[]>("get_web_presets"),
  createClone: (spec: CloneCreateSpec, batchCount: number = 1) =>
    invoke<CloneView[]>("create_clone_cmd", { spec, batchCount }),
  updateAndRebuild: (clone: CloneInstance, resetData: boolean) =>
    invoke<CloneView>("update_and_rebuild_clone_cmd", { clone, resetData }),
  duplicateClone: (id: string, copyData: boolean) => invoke<CloneView>("duplicate_clone_cmd", { id, copyData }),
  deleteClone: (id: string, deleteProfileData: boolean) =>
    invoke<StorageBreakdown>("delete_clone_cmd", { id, deleteProfileData }),
  getStorageBreakdown: (id: string) => invoke<StorageBreakdown>("get_storage_breakdown_cmd", { id }),
  launchClone: (id: string) => invoke<RuntimeStatus>("launch_clone_cmd", { id }),
  stopClone: (id: string) => invoke<boolean>("stop_clone_cmd", { id }),
  stopAllClones: () => invoke<StopAllResult>("stop_all_clones_cmd"),
  pinClone: (id: string) => invoke<boolean>("pin_clone_cmd", { id }),
  unpinClone: (id: string) => invoke<boolean>("unpin_clone_cmd", { id }),
  cleanCache: (id: string) => invoke<CacheCleanResult>("clean_cache_cmd", { id }),
  previewLaunchCommand: (id: string) => invoke<string>("preview_launch_command_cmd", { id }),
  exportClone: (id: string, outputZip: string) => invoke<number>("export_clone_cmd", { id, outputZip }),
  importClone: (archiveZip: string) => invoke<CloneView>("import_clone_cmd", { archiveZip }),
  runDoctor: () => invoke<DoctorReport>("run_doctor_cmd"),
  doctorAutoFix: () => invoke<AutoFixReport>("doctor_autofix_cmd"),
  listGroups: () => invoke<CloneWorkspaceGroup[]>("list_groups_cmd"),
  saveGroup: (group: CloneWorkspaceGroup) => invoke<CloneWorkspaceGroup[]>("save_group_cmd", { group }),
  deleteGroup: (id: string) => invoke<CloneWorkspaceGroup[]>("delete_group_cmd", { id }),
  launchGroup: (id: string) => invoke<number>("launch_group_cmd", { id }),
  getSettings: () => invoke<CloneSettings>("get_settings_cmd"),
  saveSettings: (settings: CloneSettings) => invoke<CloneSettings>("save_settings_cmd", { settings }),
  openPathInOs: (path: string) => invoke<null>("open_path_in_os", { path }),

  pickDirectory: (title: string) => openDialog({ title, directory: true, multiple: false, filters: [] }),
  pickExecutable: (title: string) => openDialog({ title, directory: false, multiple: false, filters: [] }),
  pickImageFile: (title: string) => openDialog({ title, directory: false, multiple: false, filters: [imageFilter] }),
  pickArchiveForImport: (title: string) =>
    openDialog({ title, directory: false, multiple: false, filters: [backupFilter] }),
  pickArchiveForExport: (title: string, cloneName: string) =>
    saveDialog({ title, defaultPath: exportFileName(cloneName), filters: [backupFilter] }),
};

export type Api = typeof api;
