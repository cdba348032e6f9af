import { useMemo, useState } from "react";
import type { InstalledApp } from "../api/types";
import { cloneTotals, shownClones, type CloneListView, type SortMode } from "../clones/cloneList";
import { useFocusRequest } from "../operations/focusAfter";
import { useBackendData } from "../operations/useBackendData";
import { noDialog, useCloneOperations, type OpenDialog } from "../operations/useCloneOperations";
import { useOperationRunner } from "../operations/useOperationRunner";
import { languageOf } from "../texts/translate";
import { ActionBanner } from "./ActionBanner";
import { CloneListScreen } from "./CloneListScreen";
import { DeleteDialog } from "./DeleteDialog";
import { Inspector } from "./Inspector";
import { InstalledAppsView } from "./InstalledAppsView";
import { NewCloneWizard } from "./NewCloneWizard";
import { ResetConfirmDialog } from "./ResetConfirmDialog";
import { SettingsModal } from "./SettingsModal";
import { Sidebar, type View } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { WorkspaceGroupsView } from "./WorkspaceGroupsView";

export { initialSettings, statusPollMs } from "../operations/useBackendData";

function isCloneListView(view: View): view is CloneListView {
  return view === "all" || view === "apps" || view === "web" || view === "running";
}

// The main screen: the title bar, the sidebar's views, the centre pane with
// the banner, the inspector beside the clone lists, and the one open dialog.
export function App() {
  const { busy, banner, setBanner, runOperation } = useOperationRunner();
  const data = useBackendData(setBanner);
  const { settings, clones, installedApps, groups, selectedId, setSelectedId } = data;
  const [view, setView] = useState<View>("all");
  const [sort, setSort] = useState<SortMode>("favorites");
  const [search, setSearch] = useState("");
  const [dialog, setDialog] = useState<OpenDialog>(noDialog);
  const lang = languageOf(settings.language);
  const focusAfter = useFocusRequest();
  const operations = useCloneOperations({
    lang,
    data,
    runOperation,
    setDialog,
    showAllClones: () => setView("all"),
    focusAfter,
  });

  const selected = useMemo(() => clones.find((entry) => entry.clone.id === selectedId) ?? null, [clones, selectedId]);
  const listView: CloneListView = isCloneListView(view) ? view : "all";
  const shown = useMemo(() => shownClones(clones, listView, search, sort), [clones, listView, search, sort]);
  const totals = useMemo(() => cloneTotals(clones), [clones]);
  const closeDialog = () => setDialog(noDialog);
  const openWizard = (app: InstalledApp | null) => setDialog({ kind: "wizard", app });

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
        meta={data.meta}
        busy={busy}
        search={search}
        autoFixOffer={operations.autoFixOffer}
        onSearch={setSearch}
        onDoctor={operations.runDoctor}
        onAutoFix={operations.autoFix}
        onImport={operations.importBackup}
        onNewClone={() => openWizard(null)}
        onSettings={() => setDialog({ kind: "settings" })}
      />
      <div className="workspace-body">
        <Sidebar
          lang={lang}
          view={view}
          counts={counts}
          profilesRoot={settings.defaultProfilesRoot}
          onView={setView}
          onOpenProfilesRoot={operations.openProfilesRoot}
        />
        <main className="center-pane">
          <ActionBanner banner={banner} onDismiss={() => setBanner(null)} />
          {view === "installed" ? (
            <InstalledAppsView
              lang={lang}
              apps={installedApps}
              search={search}
              busy={busy}
              onRescan={operations.rescan}
              onQuickClone={operations.quickClone}
              onCustomizeClone={openWizard}
            />
          ) : view === "groups" ? (
            <WorkspaceGroupsView
              lang={lang}
              groups={groups}
              clones={clones}
              busy={busy}
              onSaveGroup={operations.saveGroup}
              onDeleteGroup={operations.deleteGroup}
              onLaunchGroup={operations.launchGroup}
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
              onStopAll={operations.stopAll}
              onRefresh={operations.refresh}
              onCreateFirst={() => openWizard(null)}
              actions={operations.cardActions}
            />
          )}
        </main>
        {isCloneListView(view) && (
          <Inspector
            selected={selected}
            lang={lang}
            busy={busy}
            onSaveRebuild={operations.inspector.saveRebuild}
            onForkWithData={operations.inspector.forkWithData}
            onExport={(clone) => void operations.inspector.exportClone(clone)}
            onDelete={(item) => setDialog({ kind: "delete", item })}
          />
        )}
      </div>
      {dialog.kind === "wizard" && (
        <NewCloneWizard
          lang={lang}
          settings={settings}
          installedApps={installedApps}
          webPresets={data.webPresets}
          initialApp={dialog.app}
          onClose={closeDialog}
          onCreate={operations.create}
        />
      )}
      {dialog.kind === "delete" && (
        <DeleteDialog
          item={dialog.item}
          lang={lang}
          onClose={closeDialog}
          onConfirm={(deleteProfileData) => operations.deleteClone(dialog.item, deleteProfileData)}
        />
      )}
      {dialog.kind === "settings" && (
        <SettingsModal lang={lang} settings={settings} onClose={closeDialog} onSave={operations.saveSettings} />
      )}
      {dialog.kind === "reset" && (
        <ResetConfirmDialog
          clone={dialog.clone}
          lang={lang}
          onClose={closeDialog}
          onConfirm={() => operations.inspector.confirmReset(dialog.clone)}
        />
      )}
    </div>
  );
}
