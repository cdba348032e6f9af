import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { IpcBridge } from "./bridge";
import { api } from "./index";
import { cloneRecord } from "../testing/fixtures";

type Call = [string, Record<string, unknown>];

// The shell's bridge stands in for the backend here: a test of the page's
// side of the interface cannot reach a real one.
let calls: Call[];
let answer: (name: string) => Promise<unknown>;

beforeEach(() => {
  calls = [];
  answer = () => Promise.resolve(null);
  const bridge: IpcBridge = {
    invoke: (name, args) => {
      calls.push([name, args]);
      return answer(name);
    },
  };
  (globalThis as { window?: unknown }).window = { __MIRROVANE_IPC__: bridge };
});

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("command wrappers", () => {
  const clone = cloneRecord();
  const settings = { defaultProfilesRoot: "", defaultAddToDockOrTaskbar: true, defaultCreateDesktopShortcut: true, confirmBeforeReset: true, language: "tr" };
  const group = { id: "g", name: "G", colorHex: "#3B82F6", cloneIds: [], launchDelayMs: 400, createdAt: "2024-01-01T00:00:00.000Z" };

  it.each<[string, () => Promise<unknown>, Call]>([
    ["getAppMeta", () => api.getAppMeta(), ["get_app_meta", {}]],
    ["listClones", () => api.listClones(), ["list_clones_enriched", {}]],
    ["refreshRuntime", () => api.refreshRuntime(), ["refresh_runtime_statuses", {}]],
    ["scanInstalledApps", () => api.scanInstalledApps(), ["scan_installed_apps_cmd", {}]],
    ["getWebPresets", () => api.getWebPresets(), ["get_web_presets", {}]],
    ["createClone without a count", () => api.createClone({ name: "x" } as never), ["create_clone_cmd", { spec: { name: "x" }, batchCount: 1 }]],
    ["createClone ×5", () => api.createClone({ name: "x" } as never, 5), ["create_clone_cmd", { spec: { name: "x" }, batchCount: 5 }]],
    ["updateAndRebuild", () => api.updateAndRebuild(clone, true), ["update_and_rebuild_clone_cmd", { clone, resetData: true }]],
    ["duplicateClone", () => api.duplicateClone("i", false), ["duplicate_clone_cmd", { id: "i", copyData: false }]],
    ["deleteClone", () => api.deleteClone("i", false), ["delete_clone_cmd", { id: "i", deleteProfileData: false }]],
    ["getStorageBreakdown", () => api.getStorageBreakdown("i"), ["get_storage_breakdown_cmd", { id: "i" }]],
    ["launchClone", () => api.launchClone("i"), ["launch_clone_cmd", { id: "i" }]],
    ["stopClone", () => api.stopClone("i"), ["stop_clone_cmd", { id: "i" }]],
    ["stopAllClones", () => api.stopAllClones(), ["stop_all_clones_cmd", {}]],
    ["pinClone", () => api.pinClone("i"), ["pin_clone_cmd", { id: "i" }]],
    ["unpinClone", () => api.unpinClone("i"), ["unpin_clone_cmd", { id: "i" }]],
    ["cleanCache", () => api.cleanCache("i"), ["clean_cache_cmd", { id: "i" }]],
    ["previewLaunchCommand", () => api.previewLaunchCommand("i"), ["preview_launch_command_cmd", { id: "i" }]],
    ["exportClone", () => api.exportClone("i", "/b.zip"), ["export_clone_cmd", { id: "i", outputZip: "/b.zip" }]],
    ["importClone", () => api.importClone("/b.zip"), ["import_clone_cmd", { archiveZip: "/b.zip" }]],
    ["runDoctor", () => api.runDoctor(), ["run_doctor_cmd", {}]],
    ["doctorAutoFix", () => api.doctorAutoFix(), ["doctor_autofix_cmd", {}]],
    ["listGroups", () => api.listGroups(), ["list_groups_cmd", {}]],
    ["saveGroup", () => api.saveGroup(group), ["save_group_cmd", { group }]],
    ["deleteGroup", () => api.deleteGroup("g"), ["delete_group_cmd", { id: "g" }]],
    ["launchGroup", () => api.launchGroup("g"), ["launch_group_cmd", { id: "g" }]],
    ["getSettings", () => api.getSettings(), ["get_settings_cmd", {}]],
    ["saveSettings", () => api.saveSettings(settings), ["save_settings_cmd", { settings }]],
    ["openPathInOs", () => api.openPathInOs("/p"), ["open_path_in_os", { path: "/p" }]],
  ])("%s", async (_, call, expected) => {
    await call();
    expect(calls).toEqual([expected]);
  });

  it("rejects with the backend's text unchanged", async () => {
    answer = () => Promise.reject("Program not found: /opt/gone/app");
    await expect(api.launchClone("i")).rejects.toBe("Program not found: /opt/gone/app");
    answer = () => Promise.reject("Path does not exist: /nowhere");
    await expect(api.openPathInOs("/nowhere")).rejects.toBe("Path does not exist: /nowhere");
  });

  it("rejects with a text when the page runs without the shell", async () => {
    delete (globalThis as { window?: unknown }).window;
    (globalThis as { window?: unknown }).window = {};
    await expect(api.getAppMeta()).rejects.toBe("IPC bridge unavailable");
  });
});

describe("pickers", () => {
  const backup = [{ name: "Mirrovane Backup", extensions: ["zip"] }];

  it.each<[string, () => Promise<unknown>, Call]>([
    ["pickDirectory", () => api.pickDirectory("Folder"), ["plugin:dialog|open", { title: "Folder", directory: true, multiple: false, filters: [] }]],
    ["pickExecutable", () => api.pickExecutable("Program"), ["plugin:dialog|open", { title: "Program", directory: false, multiple: false, filters: [] }]],
    [
      "pickImageFile",
      () => api.pickImageFile("Icon"),
      ["plugin:dialog|open", { title: "Icon", directory: false, multiple: false, filters: [{ name: "Image", extensions: ["png", "jpg", "jpeg", "ico"] }] }],
    ],
    ["pickArchiveForImport", () => api.pickArchiveForImport("Import"), ["plugin:dialog|open", { title: "Import", directory: false, multiple: false, filters: backup }]],
    [
      "pickArchiveForExport keeps characters a file name may not hold",
      () => api.pickArchiveForExport("Export", 'Work: "A/B"?'),
      ["plugin:dialog|save", { title: "Export", defaultPath: 'Work: "A/B"?.mirrovane.zip', filters: backup }],
    ],
    [
      "pickArchiveForExport cuts a long name at a scalar so that it fits a file name",
      () => api.pickArchiveForExport("Export", "\u{1F600}".repeat(62)),
      ["plugin:dialog|save", { title: "Export", defaultPath: `${"\u{1F600}".repeat(59)}.mirrovane.zip`, filters: backup }],
    ],
  ])("%s", async (_, call, expected) => {
    await call();
    expect(calls).toEqual([expected]);
  });

  it.each<[unknown, string | null]>([
    ["/home/u/backup.zip", "/home/u/backup.zip"],
    ["", ""],
    [null, null],
    [undefined, null],
    [["/a", "/b"], null],
    [{ path: "/a" }, null],
  ])("answer %j gives %j", async (dialogAnswer, path) => {
    answer = () => Promise.resolve(dialogAnswer);
    await expect(api.pickDirectory("t")).resolves.toBe(path);
  });

  it("passes a refused dialog on as a rejection", async () => {
    answer = () => Promise.reject("Command plugin:dialog|open not allowed by ACL");
    await expect(api.pickExecutable("t")).rejects.toBe("Command plugin:dialog|open not allowed by ACL");
  });
});
