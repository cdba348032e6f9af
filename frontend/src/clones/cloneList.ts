// Which clones the list shows, in which order, and the totals of the strip.

import type { CloneView, InstalledApp, RuntimeStatus, RuntimeStatusMap } from "../api/types";

export type CloneListView = "all" | "apps" | "web" | "running";
export type SortMode = "favorites" | "running" | "recent" | "disk";
export const sortModes: readonly SortMode[] = ["favorites", "running", "recent", "disk"];

function keptByView(entry: CloneView, view: CloneListView): boolean {
  switch (view) {
    case "apps":
      return entry.clone.kind === "appInstance";
    case "web":
      return entry.clone.kind === "webApp";
    case "running":
      return entry.runtime.isRunning;
    default:
      return true;
  }
}

// Plain Unicode lower case, never a language-specific one: a Turkish
// interface must still find "I" with "i". That lower case turns "İ" into "i"
// with a combining dot and keeps "ı" apart, so a Turkish name typed in
// capitals would miss; the dotted, dotless and dot-above forms of i are taken
// as one letter on both sides.
function searchFolded(text: string): string {
  return text.toLowerCase().replace(/[iı]\u0307?/g, "i");
}

function matchesSearch(entry: CloneView, key: string): boolean {
  if (key === "") return true;
  const { name, sourceAppName, notes } = entry.clone;
  return [name, sourceAppName, notes].some((text) => searchFolded(text).includes(key));
}

const byName = (a: CloneView, b: CloneView) => a.clone.name.localeCompare(b.clone.name);

const comparators: Record<SortMode, (a: CloneView, b: CloneView) => number> = {
  favorites: (a, b) => Number(b.clone.isFavorite) - Number(a.clone.isFavorite) || byName(a, b),
  running: (a, b) => Number(b.runtime.isRunning) - Number(a.runtime.isRunning) || byName(a, b),
  recent: (a, b) => (b.clone.lastLaunchedAt ?? "").localeCompare(a.clone.lastLaunchedAt ?? ""),
  disk: (a, b) => b.storage.totalBytes - a.storage.totalBytes,
};

// The sort is stable, so equal entries keep the backend's order.
export function shownClones(list: CloneView[], view: CloneListView, search: string, sort: SortMode): CloneView[] {
  const key = searchFolded(search.trim());
  const kept = list.filter((entry) => keptByView(entry, view) && matchesSearch(entry, key));
  return kept.sort(comparators[sort] ?? comparators.favorites);
}

export interface CloneTotals {
  running: number;
  memoryBytes: number;
  diskBytes: number;
}

export function cloneTotals(list: CloneView[]): CloneTotals {
  const running = list.filter((entry) => entry.runtime.isRunning);
  return {
    running: running.length,
    memoryBytes: running.reduce((sum, entry) => sum + entry.runtime.memoryBytes, 0),
    diskBytes: list.reduce((sum, entry) => sum + entry.storage.totalBytes, 0),
  };
}

// The installed list keeps the search as typed (untrimmed) once it holds
// something other than blanks; unlike the clone list, a leading blank counts.
export function shownInstalledApps(apps: InstalledApp[], search: string, verifiedOnly: boolean): InstalledApp[] {
  const key = searchFolded(search);
  const blank = search.trim() === "";
  return apps.filter(
    (app) =>
      (!verifiedOnly || app.isVerifiedCompatible) &&
      (blank || searchFolded(app.name).includes(key) || searchFolded(app.executablePath).includes(key)),
  );
}

function sameRuntime(a: RuntimeStatus, b: RuntimeStatus): boolean {
  return (
    a.isRunning === b.isRunning &&
    a.pid === b.pid &&
    a.memoryBytes === b.memoryBytes &&
    a.processCount === b.processCount &&
    a.startedAt === b.startedAt
  );
}

// A status poll's answer applied to the list. Entries whose status did not
// change stay the very same objects, and a poll that changed nothing gives
// back the list itself, so the cards of unchanged clones are not drawn again.
// Clones the answer leaves out keep their status.
export function withRuntimes(list: CloneView[], statuses: RuntimeStatusMap): CloneView[] {
  let changed = false;
  const next = list.map((entry) => {
    if (!Object.hasOwn(statuses, entry.clone.id)) return entry;
    const runtime = statuses[entry.clone.id];
    if (sameRuntime(entry.runtime, runtime)) return entry;
    changed = true;
    return { ...entry, runtime };
  });
  return changed ? next : list;
}
