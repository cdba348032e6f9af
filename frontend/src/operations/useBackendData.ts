import { useCallback, useEffect, useState } from "react";
import { api } from "../api";
import type {
  AppMeta,
  CloneSettings,
  CloneView,
  CloneWorkspaceGroup,
  InstalledApp,
  WebAppPreset,
} from "../api/types";
import { withRuntimes } from "../clones/cloneList";
import { timeOfDay, type Banner } from "./useOperationRunner";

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

export const ignoreFailure = () => {};

// What the page knows of the backend: loaded once at start, the clones'
// statuses polled while the page is visible, and the clone list read again
// on demand (after an operation). The selection lives here because a reload
// must keep it when the selected clone is still listed.
export function useBackendData(setBanner: (banner: Banner | null) => void) {
  const [meta, setMeta] = useState<AppMeta | null>(null);
  const [settings, setSettings] = useState<CloneSettings>(initialSettings);
  const [clones, setClones] = useState<CloneView[]>([]);
  const [installedApps, setInstalledApps] = useState<InstalledApp[]>([]);
  const [webPresets, setWebPresets] = useState<WebAppPreset[]>([]);
  const [groups, setGroups] = useState<CloneWorkspaceGroup[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);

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

  return {
    meta,
    settings,
    setSettings,
    clones,
    installedApps,
    setInstalledApps,
    webPresets,
    groups,
    setGroups,
    selectedId,
    setSelectedId,
    reloadClones,
  };
}

export type BackendData = ReturnType<typeof useBackendData>;
