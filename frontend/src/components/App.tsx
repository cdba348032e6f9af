import { useCallback, useEffect, useMemo, useState } from "react";
import { api } from "../api";
import type {
  AppMeta,
  CloneCreateSpec,
  CloneInstance,
  CloneSettings,
  CloneView,
  CloneWorkspaceGroup,
  InstalledApp,
  RuntimeStatusMap,
  WebAppPreset,
} from "../api/types";
import { cloneTotals, shownClones, type CloneListView, type SortMode } from "../clones/cloneList";
import { inLanguage, runningTexts } from "../operations/operationTexts";
import { successTexts } from "../operations/successTexts";
import { timeOfDay, useOperationRunner, type RunOperation } from "../operations/useOperationRunner";
import type { LabelKey } from "../texts/labels";
import { languageOf, translate } from "../texts/translate";
import { quickCloneRequest } from "../wizard/createRequest";
import { ActionBanner } from "./ActionBanner";
import { CloneListScreen, type CloneActions } from "./CloneListScreen";
import { DeleteDialog } from "./DeleteDialog";
import { Inspector } from "./Inspector";
import { InstalledAppsView } from "./InstalledAppsView";
import { NewCloneWizard } from "./NewCloneWizard";
import { ResetConfirmDialog } from "./ResetConfirmDialog";
import { SettingsModal } from "./SettingsModal";
import { Sidebar, type View } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { WorkspaceGroupsView } from "./WorkspaceGroupsView";

export const initialSettings: CloneSettings = {
  defaultProfilesRoot: "",
  defaultAddToDockOrTaskbar: true,
  defaultCreateDesktopShortcut: true,
  confirmBeforeReset: true,
  language: "tr",
};

export const statusPollMs = 5000;
// The start-up banner has no operation behind it; it names the product.
const startupBannerTitle = "Mirrovane";

const ignoreFailure = () => {};

function isCloneListView(view: View): view is CloneListView {
  return view === "all" || view === "apps" || view === "web" || view === "running";
}

function withRuntimes(list: CloneView[], statuses: RuntimeStatusMap): CloneView[] {
  return list.map((entry) =>
    Object.hasOwn(statuses, entry.clone.id) ? { ...entry, runtime: statuses[entry.clone.id] } : entry,
  );
}

export function App() {
  const [meta, setMeta] = useState<AppMeta | null>(null);
  const [settings, setSettings] = useState<CloneSettings>(initialSettings);
  const [clones, setClones] = useState<CloneView[]>([]);
  const [installedApps, setInstalledApps] = useState<InstalledApp[]>([]);
  const [webPresets, setWebPresets] = useState<WebAppPreset[]>([]);
  const [groups, setGroups] = useState<CloneWorkspaceGroup[]>([]);
  const [view, setView] = useState<View>("all");
  const [sort, setSort] = useState<SortMode>("favorites");
  const [search, setSearch] = useState("");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const { busy, banner, setBanner, runOperation } = useOperationRunner();
  const [autoFixOffer, setAutoFixOffer] = useState(false);
  const [wizardOpen, setWizardOpen] = useState(false);
  const [wizardApp, setWizardApp] = useState<InstalledApp | null>(null);
  const [cloneToDelete, setCloneToDelete] = useState<CloneView | null>(null);
  const [cloneToReset, setCloneToReset] = useState<CloneInstance | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);

  const lang = languageOf(settings.language);
  const t = (key: LabelKey) => translate(lang, key);
  const running = (text: { en: string; tr: string }) => inLanguage(text, lang);

  useEffect(() => {
    let mounted = true;
    const started = performance.now();
    Promise.all([api.getAppMeta(), api.getSettings(), api.listClones(), api.getWebPresets(), api.listGroups()]).then(
      ([loadedMeta, loadedSettings, loadedClones, loadedPresets, loadedGroups]) => {
        if (!mounted) return;
        setMeta(loadedMeta);
        setSettings(loadedSettings);
        setClones(loadedClones);
        setWebPresets(loadedPresets);
        setGroups(loadedGroups);
        setSelectedId(loadedClones.length > 0 ? loadedClones[0].clone.id : null);
        api.scanInstalledApps().then((apps) => mounted && setInstalledApps(apps), ignoreFailure);
      },
      (failure: unknown) => {
        // An empty screen would read as "no clones"; say what went wrong.
        if (!mounted) return;
        setBanner({
          status: "error",
          title: startupBannerTitle,
          stepText: String(failure),
          durationMs: Math.round(performance.now() - started),
          timestamp: timeOfDay(),
        });
      },
    );
    return () => {
      mounted = false;
    };
  }, [setBanner]);

  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState !== "visible") return;
      api.refreshRuntime().then((statuses) => setClones((list) => withRuntimes(list, statuses)), ignoreFailure);
    }, statusPollMs);
    return () => clearInterval(timer);
  }, []);

  const reloadClones = useCallback(async () => {
    const list = await api.listClones();
    setClones(list);
    setSelectedId((current) =>
      list.some((entry) => entry.clone.id === current) ? current : list.length > 0 ? list[0].clone.id : null,
    );
  }, []);
  const reloadQuietly = () => reloadClones().catch(ignoreFailure);
  // An operation that changes clones: the list is read again after it,
  // whether it succeeded or not.
  const runThenReload: RunOperation = async (title, runningText, action, successText) => {
    const result = await runOperation(title, runningText, action, successText);
    await reloadQuietly();
    return result;
  };

  const selected = useMemo(() => clones.find((entry) => entry.clone.id === selectedId) ?? null, [clones, selectedId]);
  const listView: CloneListView = isCloneListView(view) ? view : "all";
  const shown = useMemo(() => shownClones(clones, listView, search, sort), [clones, listView, search, sort]);
  const totals = useMemo(() => cloneTotals(clones), [clones]);

  const create = async (spec: CloneCreateSpec, batchCount: number) => {
    setWizardOpen(false);
    setWizardApp(null);
    const created = await runOperation(
      t("newClone"),
      running(runningTexts.create),
      () => api.createClone(spec, batchCount),
      (views) => successTexts.created(lang, views),
    );
    if (!created || created.length === 0) return;
    await reloadQuietly();
    setSelectedId(created[0].clone.id);
    setView("all");
  };

  const saveRebuild = async (clone: CloneInstance, resetData: boolean) => {
    await runThenReload(
      clone.name,
      running(resetData ? runningTexts.resetProfile : runningTexts.saveRebuild),
      () => api.updateAndRebuild(clone, resetData),
      () => (resetData ? successTexts.profileReset(lang) : successTexts.saved(lang)),
    );
  };

  const requestSaveRebuild = (clone: CloneInstance, resetData: boolean) => {
    if (resetData && settings.confirmBeforeReset) setCloneToReset(clone);
    else void saveRebuild(clone, resetData);
  };

  const cloneActions: CloneActions = {
    onLaunch: async ({ clone }) => {
      await runThenReload(clone.name, running(runningTexts.launch), () => api.launchClone(clone.id), (status) =>
        successTexts.launched(lang, status),
      );
    },
    onStop: async ({ clone }) => {
      await runThenReload(clone.name, running(runningTexts.stop), () => api.stopClone(clone.id), (wasRunning) =>
        successTexts.stopped(lang, wasRunning),
      );
    },
    onTogglePin: async ({ clone, isPinned }) => {
      const pinning = !isPinned;
      await runThenReload(
        clone.name,
        running(pinning ? runningTexts.pin : runningTexts.unpin),
        () => (pinning ? api.pinClone(clone.id) : api.unpinClone(clone.id)),
        () => successTexts.pinToggled(lang, pinning),
      );
    },
    onCleanCache: async ({ clone }) => {
      await runThenReload(t("cleanCache"), running(runningTexts.cleanCache), () => api.cleanCache(clone.id), (result) =>
        successTexts.cacheCleaned(lang, result),
      );
    },
    onDuplicate: async ({ clone }) => {
      await runThenReload(
        t("duplicate"),
        running(runningTexts.duplicate),
        () => api.duplicateClone(clone.id, false),
        (copy) => successTexts.duplicated(lang, copy),
      );
    },
    onToggleFavorite: ({ clone }) => {
      api
        .updateAndRebuild({ ...clone, isFavorite: !clone.isFavorite }, false)
        .then(() => reloadClones())
        .catch(ignoreFailure);
    },
    onOpenFolder: ({ clone }) => {
      api.openPathInOs(clone.profileDirectoryPath).catch(ignoreFailure);
    },
    onDelete: (item) => setCloneToDelete(item),
  };

  const forkWithData = async (clone: CloneInstance) => {
    await runThenReload(
      t("forkWithData"),
      running(runningTexts.forkWithData),
      () => api.duplicateClone(clone.id, true),
      (copy) => successTexts.forked(lang, copy),
    );
  };

  const exportClone = async (clone: CloneInstance) => {
    const path = await api.pickArchiveForExport(t("exportBackup"), clone.name).catch(() => null);
    if (path === null) return;
    await runOperation(t("exportBackup"), running(runningTexts.export), () => api.exportClone(clone.id, path), (size) =>
      successTexts.exported(lang, size),
    );
  };

  const deleteClone = async (item: CloneView, deleteProfileData: boolean) => {
    setCloneToDelete(null);
    await runThenReload(
      item.clone.name,
      running(runningTexts.delete),
      () => api.deleteClone(item.clone.id, deleteProfileData),
      (measured) => successTexts.deleted(lang, measured, deleteProfileData),
    );
  };

  const runDoctor = async () => {
    const report = await runOperation("Doctor", running(runningTexts.doctor), () => api.runDoctor(), (result) =>
      successTexts.doctor(lang, result),
    );
    setAutoFixOffer(report !== null && report.issues.length > 0);
  };

  const autoFix = async () => {
    const report = await runOperation(t("doctorAutoFix"), running(runningTexts.autoFix), () => api.doctorAutoFix(), (result) =>
      successTexts.autoFixed(lang, result),
    );
    setAutoFixOffer(report !== null && report.remainingIssues.length > 0);
    await reloadQuietly();
  };

  const importBackup = async () => {
    const path = await api.pickArchiveForImport(t("importBackup")).catch(() => null);
    if (path === null) return;
    const restored = await runOperation(t("importBackup"), running(runningTexts.import), () => api.importClone(path), (view) =>
      successTexts.imported(lang, view),
    );
    if (!restored) return;
    await reloadQuietly();
    setSelectedId(restored.clone.id);
  };

  const stopAll = async () => {
    await runThenReload(t("stopAll"), running(runningTexts.stopAll), () => api.stopAllClones(), (result) =>
      successTexts.stoppedAll(lang, result),
    );
  };

  const refresh = () =>
    void runOperation(t("refresh"), running(runningTexts.refresh), reloadClones, () => successTexts.refreshed(lang));

  const rescan = () =>
    void runOperation(
      t("installedScanBtn"),
      running(runningTexts.rescan),
      async () => {
        const apps = await api.scanInstalledApps();
        setInstalledApps(apps);
        return apps;
      },
      (apps) => successTexts.rescanned(lang, apps),
    );

  const quickClone = (app: InstalledApp) => void create(quickCloneRequest(app, clones.length, settings), 1);

  const launchGroup = async (group: CloneWorkspaceGroup) => {
    await runThenReload(group.name, running(runningTexts.launchGroup), () => api.launchGroup(group.id), (started) =>
      successTexts.groupLaunched(lang, started, group.name),
    );
  };

  const saveGroup = async (group: CloneWorkspaceGroup) => setGroups(await api.saveGroup(group));
  const deleteGroup = async (id: string) => setGroups(await api.deleteGroup(id));

  const saveSettings = (edited: CloneSettings) => {
    setSettingsOpen(false);
    void runOperation(
      t("settingsTitle"),
      running(runningTexts.saveSettings),
      async () => {
        const stored = await api.saveSettings(edited);
        setSettings(stored);
        return stored;
      },
      () => successTexts.settingsSaved(lang),
    );
  };

  const openWizard = (app: InstalledApp | null) => {
    setWizardApp(app);
    setWizardOpen(true);
  };

  const counts = {
    all: clones.length,
    apps: clones.filter((entry) => entry.clone.kind === "appInstance").length,
    web: clones.filter((entry) => entry.clone.kind === "webApp").length,
    running: totals.running,
    installed: installedApps.length,
    groups: groups.length,
  };

  return (
    <div className="app-shell">
      <TitleBar
        lang={lang}
        meta={meta}
        busy={busy}
        search={search}
        autoFixOffer={autoFixOffer}
        onSearch={setSearch}
        onDoctor={() => void runDoctor()}
        onAutoFix={() => void autoFix()}
        onImport={() => void importBackup()}
        onNewClone={() => openWizard(null)}
        onSettings={() => setSettingsOpen(true)}
      />
      <div className="workspace-body">
        <Sidebar
          lang={lang}
          view={view}
          counts={counts}
          profilesRoot={settings.defaultProfilesRoot}
          onView={setView}
          onOpenProfilesRoot={() => {
            api.openPathInOs(settings.defaultProfilesRoot).catch(ignoreFailure);
          }}
        />
        <main className="center-pane">
          <ActionBanner banner={banner} onDismiss={() => setBanner(null)} />
          {view === "installed" ? (
            <InstalledAppsView
              lang={lang}
              apps={installedApps}
              search={search}
              busy={busy}
              onRescan={rescan}
              onQuickClone={quickClone}
              onCustomizeClone={(app) => openWizard(app)}
            />
          ) : view === "groups" ? (
            <WorkspaceGroupsView
              lang={lang}
              groups={groups}
              clones={clones}
              busy={busy}
              onSaveGroup={saveGroup}
              onDeleteGroup={deleteGroup}
              onLaunchGroup={(group) => void launchGroup(group)}
            />
          ) : (
            <CloneListScreen
              lang={lang}
              busy={busy}
              shown={shown}
              totals={totals}
              sort={sort}
              selectedId={selectedId}
              onSort={setSort}
              onSelect={setSelectedId}
              onStopAll={() => void stopAll()}
              onRefresh={refresh}
              onCreateFirst={() => openWizard(null)}
              actions={cloneActions}
            />
          )}
        </main>
        {isCloneListView(view) && (
          <Inspector
            selected={selected}
            lang={lang}
            busy={busy}
            onSaveRebuild={requestSaveRebuild}
            onForkWithData={(clone) => void forkWithData(clone)}
            onExport={(clone) => void exportClone(clone)}
            onDelete={(item) => setCloneToDelete(item)}
          />
        )}
      </div>
      {wizardOpen && (
        <NewCloneWizard
          lang={lang}
          settings={settings}
          installedApps={installedApps}
          webPresets={webPresets}
          initialApp={wizardApp}
          onClose={() => {
            setWizardOpen(false);
            setWizardApp(null);
          }}
          onCreate={(spec, count) => void create(spec, count)}
        />
      )}
      {cloneToDelete && (
        <DeleteDialog
          item={cloneToDelete}
          lang={lang}
          onClose={() => setCloneToDelete(null)}
          onConfirm={(deleteProfileData) => void deleteClone(cloneToDelete, deleteProfileData)}
        />
      )}
      {settingsOpen && (
        <SettingsModal lang={lang} settings={settings} onClose={() => setSettingsOpen(false)} onSave={saveSettings} />
      )}
      {cloneToReset && (
        <ResetConfirmDialog
          clone={cloneToReset}
          lang={lang}
          onClose={() => setCloneToReset(null)}
          onConfirm={() => {
            const clone = cloneToReset;
            setCloneToReset(null);
            void saveRebuild(clone, true);
          }}
        />
      )}
    </div>
  );
}
