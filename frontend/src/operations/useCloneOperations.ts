import { useState } from "react";
import { api } from "../api";
import type {
  CloneCreateSpec,
  CloneInstance,
  CloneSettings,
  CloneView,
  CloneWorkspaceGroup,
  InstalledApp,
} from "../api/types";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";
import { quickCloneRequest } from "../wizard/createRequest";
import {
  cardTarget,
  controlInFocus,
  controlTarget,
  groupRowTarget,
  removalFocusOrder,
  shownCardIds,
  type FocusTarget,
} from "./focusAfter";
import { inLanguage, runningTexts } from "./operationTexts";
import { successTexts } from "./successTexts";
import { ignoreFailure, type BackendData } from "./useBackendData";
import type { RunOperation } from "./useOperationRunner";
import { useStableHandlers } from "./useStableHandlers";

// The one dialog the main screen shows, if any, with what it is about.
export type OpenDialog =
  | { kind: "none" }
  | { kind: "wizard"; app: InstalledApp | null }
  | { kind: "settings" }
  | { kind: "delete"; item: CloneView }
  | { kind: "reset"; clone: CloneInstance };

export const noDialog: OpenDialog = { kind: "none" };

// The operations on one clone that its card offers.
export interface CloneActions {
  onLaunch: (item: CloneView) => void;
  onStop: (item: CloneView) => void;
  onTogglePin: (item: CloneView) => void;
  onCleanCache: (item: CloneView) => void;
  onDuplicate: (item: CloneView) => void;
  onToggleFavorite: (item: CloneView) => void;
  onOpenFolder: (item: CloneView) => void;
  onDelete: (item: CloneView) => void;
}

interface OperationContext {
  lang: Lang;
  data: BackendData;
  runOperation: RunOperation;
  setDialog: (dialog: OpenDialog) => void;
  // After a creation the new clone is shown among all clones.
  showAllClones: () => void;
  // Where focus goes once the page shows an operation's outcome.
  focusAfter: (targets: FocusTarget[]) => void;
}

// The empty state's button, where focus goes once the last card is gone.
const emptyStateButton = ".empty-state button";

// The card, else the one that stands in for it once it left the list shown
// (a stop in the running view), else the empty state's button.
function cardOrStandIn(id: string): FocusTarget[] {
  return [...removalFocusOrder(shownCardIds(), id).map(cardTarget), emptyStateButton];
}

// Every operation of the main screen, wired once: its banner title and
// running text, the backend call, its success text, and what the page reads
// again afterwards.
export function useCloneOperations({ lang, data, runOperation, setDialog, showAllClones, focusAfter }: OperationContext) {
  const [autoFixOffer, setAutoFixOffer] = useState(false);
  const { settings, clones, reloadClones, setSelectedId, setInstalledApps, setGroups, setSettings } = data;
  const t = (key: LabelKey) => translate(lang, key);
  const running = (text: { en: string; tr: string }) => inLanguage(text, lang);
  const closeDialog = () => setDialog(noDialog);

  const reloadQuietly = () => reloadClones().catch(ignoreFailure);
  // An operation that changes clones: the list is read again after it,
  // whether it succeeded or not.
  const runThenReload: RunOperation = async (title, runningText, action, successText) => {
    const result = await runOperation(title, runningText, action, successText);
    await reloadQuietly();
    return result;
  };

  // Runs the operation of a button that stays where it is, then gives focus
  // back to it, or to `instead` when the outcome took the button away.
  const fromButton = (operation: () => Promise<unknown>, ...instead: FocusTarget[]) => {
    const started = [...controlInFocus(), ...instead];
    void operation().then(() => focusAfter(started));
  };

  // Runs an operation of a card's: its control, else the card (the control
  // was replaced) or the card's stand-in, takes focus back.
  const onCard = (id: string, operation: () => Promise<unknown>) => fromButton(operation, ...cardOrStandIn(id));

  const create = async (spec: CloneCreateSpec, batchCount: number) => {
    const started = [...controlInFocus(), controlTarget("new-clone")];
    closeDialog();
    const created = await runOperation(
      t("newClone"),
      running(runningTexts.create),
      () => api.createClone(spec, batchCount),
      (views) => successTexts.created(lang, views),
    );
    if (!created || created.length === 0) {
      focusAfter(started);
      return;
    }
    await reloadQuietly();
    setSelectedId(created[0].clone.id);
    showAllClones();
    focusAfter([cardTarget(created[0].clone.id)]);
  };

  // A save rebuilds the inspector when the icon changes: its counterpart in
  // the new one takes focus.
  const saveRebuild = (clone: CloneInstance, resetData: boolean) =>
    fromButton(
      () =>
        runThenReload(
          clone.name,
          running(resetData ? runningTexts.resetProfile : runningTexts.saveRebuild),
          () => api.updateAndRebuild(clone, resetData),
          () => (resetData ? successTexts.profileReset(lang) : successTexts.saved(lang)),
        ),
      controlTarget(resetData ? "inspector-reset" : "inspector-save"),
      cardTarget(clone.id),
    );

  const cardActions = useStableHandlers<CloneActions>({
    onLaunch: ({ clone }) =>
      onCard(clone.id, () =>
        runThenReload(clone.name, running(runningTexts.launch), () => api.launchClone(clone.id), (status) =>
          successTexts.launched(lang, status),
        ),
      ),
    onStop: ({ clone }) =>
      onCard(clone.id, () =>
        runThenReload(clone.name, running(runningTexts.stop), () => api.stopClone(clone.id), (wasRunning) =>
          successTexts.stopped(lang, wasRunning),
        ),
      ),
    onTogglePin: ({ clone, isPinned }) => {
      const pinning = !isPinned;
      onCard(clone.id, () =>
        runThenReload(
          clone.name,
          running(pinning ? runningTexts.pin : runningTexts.unpin),
          () => (pinning ? api.pinClone(clone.id) : api.unpinClone(clone.id)),
          () => successTexts.pinToggled(lang, pinning),
        ),
      );
    },
    onCleanCache: ({ clone }) =>
      onCard(clone.id, () =>
        runThenReload(t("cleanCache"), running(runningTexts.cleanCache), () => api.cleanCache(clone.id), (result) =>
          successTexts.cacheCleaned(lang, result),
        ),
      ),
    onDuplicate: ({ clone }) =>
      onCard(clone.id, () =>
        runThenReload(
          t("duplicate"),
          running(runningTexts.duplicate),
          () => api.duplicateClone(clone.id, false),
          (copy) => successTexts.duplicated(lang, copy),
        ),
      ),
    // The mark moves the card in the favourites order: the star keeps focus
    // and is brought into view where the card went.
    onToggleFavorite: ({ clone }) =>
      onCard(clone.id, () =>
        api
          .updateAndRebuild({ ...clone, isFavorite: !clone.isFavorite }, false)
          .then(() => reloadClones())
          .catch(ignoreFailure),
      ),
    onOpenFolder: ({ clone }) => {
      api.openPathInOs(clone.profileDirectoryPath).catch(ignoreFailure);
    },
    onDelete: (item) => setDialog({ kind: "delete", item }),
  });

  const inspector = {
    saveRebuild: (clone: CloneInstance, resetData: boolean) => {
      if (resetData && settings.confirmBeforeReset) setDialog({ kind: "reset", clone });
      else saveRebuild(clone, resetData);
    },
    confirmReset: (clone: CloneInstance) => {
      closeDialog();
      saveRebuild(clone, true);
    },
    forkWithData: (clone: CloneInstance) =>
      fromButton(
        () =>
          runThenReload(
            t("forkWithData"),
            running(runningTexts.forkWithData),
            () => api.duplicateClone(clone.id, true),
            (copy) => successTexts.forked(lang, copy),
          ),
        controlTarget("inspector-fork"),
      ),
    exportClone: async (clone: CloneInstance) => {
      const started = [...controlInFocus(), controlTarget("inspector-export")];
      const path = await api.pickArchiveForExport(t("exportBackup"), clone.name).catch(() => null);
      if (path === null) return;
      await runOperation(t("exportBackup"), running(runningTexts.export), () => api.exportClone(clone.id, path), (size) =>
        successTexts.exported(lang, size),
      );
      focusAfter(started);
    },
  };

  // The cards stand behind the question: their order is read before it closes.
  const deleteClone = async (item: CloneView, deleteProfileData: boolean) => {
    const standIns = cardOrStandIn(item.clone.id);
    closeDialog();
    await runThenReload(
      item.clone.name,
      running(runningTexts.delete),
      () => api.deleteClone(item.clone.id, deleteProfileData),
      (measured) => successTexts.deleted(lang, measured, deleteProfileData),
    );
    focusAfter(standIns);
  };

  const runDoctor = () =>
    fromButton(async () => {
      const report = await runOperation("Doctor", running(runningTexts.doctor), () => api.runDoctor(), (result) =>
        successTexts.doctor(lang, result),
      );
      setAutoFixOffer(report !== null && report.issues.length > 0);
    });

  // The offer goes once nothing is left to fix; the doctor takes focus then.
  const autoFix = () =>
    fromButton(async () => {
      const report = await runOperation(t("doctorAutoFix"), running(runningTexts.autoFix), () => api.doctorAutoFix(), (result) =>
        successTexts.autoFixed(lang, result),
      );
      setAutoFixOffer(report !== null && report.remainingIssues.length > 0);
      await reloadQuietly();
    }, controlTarget("doctor"));

  const importBackup = async () => {
    const started = controlInFocus();
    const path = await api.pickArchiveForImport(t("importBackup")).catch(() => null);
    if (path === null) return;
    const restored = await runOperation(t("importBackup"), running(runningTexts.import), () => api.importClone(path), (view) =>
      successTexts.imported(lang, view),
    );
    if (!restored) {
      focusAfter(started);
      return;
    }
    await reloadQuietly();
    setSelectedId(restored.clone.id);
    focusAfter([cardTarget(restored.clone.id)]);
  };

  // Stop All leaves the strip with the last running clone.
  const stopAll = () =>
    fromButton(
      () =>
        runThenReload(t("stopAll"), running(runningTexts.stopAll), () => api.stopAllClones(), (result) =>
          successTexts.stoppedAll(lang, result),
        ),
      controlTarget("refresh"),
    );

  const refresh = () =>
    fromButton(() => runOperation(t("refresh"), running(runningTexts.refresh), reloadClones, () => successTexts.refreshed(lang)));

  const rescan = () =>
    fromButton(() =>
      runOperation(
        t("installedScanBtn"),
        running(runningTexts.rescan),
        async () => {
          const apps = await api.scanInstalledApps();
          setInstalledApps(apps);
          return apps;
        },
        (apps) => successTexts.rescanned(lang, apps),
      ),
    );

  const quickClone = (app: InstalledApp) => void create(quickCloneRequest(app, clones.length, settings), 1);

  const launchGroup = (group: CloneWorkspaceGroup) =>
    fromButton(
      () =>
        runThenReload(group.name, running(runningTexts.launchGroup), () => api.launchGroup(group.id), (started) =>
          successTexts.groupLaunched(lang, started, group.name),
        ),
      groupRowTarget(group.id),
    );

  const saveGroup = async (group: CloneWorkspaceGroup) => setGroups(await api.saveGroup(group));
  const deleteGroup = async (id: string) => setGroups(await api.deleteGroup(id));

  const saveSettings = (edited: CloneSettings) => {
    closeDialog();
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

  const openProfilesRoot = () => {
    api.openPathInOs(settings.defaultProfilesRoot).catch(ignoreFailure);
  };

  return {
    autoFixOffer,
    cardActions,
    inspector,
    create: (spec: CloneCreateSpec, batchCount: number) => void create(spec, batchCount),
    deleteClone: (item: CloneView, deleteProfileData: boolean) => void deleteClone(item, deleteProfileData),
    runDoctor,
    autoFix,
    importBackup: () => void importBackup(),
    stopAll,
    refresh,
    rescan,
    quickClone,
    launchGroup,
    saveGroup,
    deleteGroup,
    saveSettings,
    openProfilesRoot,
  };
}
