import { describe, expect, it } from "vitest";
import type { CloneView, InstalledApp } from "../api/types";
import { cloneView, installedApp } from "../testing/fixtures";
import { cloneTotals, shownClones, shownInstalledApps, type CloneListView, type SortMode } from "./cloneList";

const MB = 1024 * 1024;

// Stored order matters: equal entries must keep it.
const list: CloneView[] = [
  cloneView({ id: "b", name: "Beta", notes: "billing account", isFavorite: false }, { running: true, memory: 100 * MB, disk: 50 }),
  cloneView({ id: "a", name: "alpha", sourceAppName: "Slack", isFavorite: true, lastLaunchedAt: "2024-03-01T10:00:00Z" }, { disk: 500 }),
  cloneView({ id: "w", name: "Écho", kind: "webApp", lastLaunchedAt: "2024-05-01T10:00:00Z" }, { running: true, memory: 20 * MB, disk: 50 }),
  cloneView({ id: "z", name: "Zulu", sourceAppName: "Visual Studio Code", lastLaunchedAt: null }, { disk: 900 }),
];

const ids = (entries: CloneView[]) => entries.map((entry) => entry.clone.id);

describe("shownClones", () => {
  it.each<[CloneListView, string, SortMode, string[]]>([
    // locale-aware, not code-point order: "alpha" before "Beta", "Écho" before "Zulu"
    ["all", "", "favorites", ["a", "b", "w", "z"]],
    ["all", "   ", "favorites", ["a", "b", "w", "z"]],
    ["all", "", "running", ["b", "w", "a", "z"]],
    ["all", "", "recent", ["w", "a", "b", "z"]],
    ["all", "", "disk", ["z", "a", "b", "w"]],
    ["apps", "", "favorites", ["a", "b", "z"]],
    ["web", "", "favorites", ["w"]],
    ["running", "", "disk", ["b", "w"]],
    ["all", "  BILLING ", "favorites", ["b"]],
    ["all", "slack", "favorites", ["a"]],
    ["all", "studio", "favorites", ["z"]],
    ["running", "zulu", "favorites", []],
    ["web", "nothing like it", "favorites", []],
  ])("view %s, search %j, sort %s", (view, search, sort, expected) => {
    expect(ids(shownClones(list, view, search, sort))).toEqual(expected);
  });

  it("leaves the stored list alone", () => {
    const before = ids(list);
    shownClones(list, "all", "", "disk");
    expect(ids(list)).toEqual(before);
  });

  it.each<[string, string]>([
    // no Turkish mapping: English I still finds i
    ["ISTANBUL", "Istanbul Ofis"],
    ["whatsapp iş", "WhatsApp İş"],
    ["WHATSAPP İŞ", "WhatsApp İş"],
    ["ÇALIŞMA", "Çalışma Hesabı"],
    ["hesabi", "Çalışma Hesabı"],
    ["İNBOX", "Inbox Reader"],
    ["ınbox", "Inbox Reader"],
    ["i\u0307nbox", "Inbox Reader"],
    ["IŞIK", "Işık"],
  ])("search %j finds %j", (search, name) => {
    const turkish = [cloneView({ id: "t", name }), cloneView({ id: "o", name: "Other" })];
    expect(ids(shownClones(turkish, "all", search, "favorites"))).toEqual(["t"]);
  });

  it("folds only the i letters: other Turkish letters stay apart", () => {
    const turkish = [cloneView({ id: "t", name: "Çalışma" })];
    expect(ids(shownClones(turkish, "all", "calisma", "favorites"))).toEqual([]);
  });
});

describe("cloneTotals", () => {
  it("sums memory of running clones only and disk of every clone", () => {
    expect(cloneTotals(list)).toEqual({ running: 2, memoryBytes: 120 * MB, diskBytes: 1500 });
    expect(cloneTotals([])).toEqual({ running: 0, memoryBytes: 0, diskBytes: 0 });
  });
});

describe("shownInstalledApps", () => {
  const apps: InstalledApp[] = [
    installedApp({ name: "Google Chrome", executablePath: "/opt/google/chrome/chrome", isVerifiedCompatible: true }),
    installedApp({ name: "VS Code", executablePath: "/usr/share/code/code", isVerifiedCompatible: false }),
    installedApp({ name: "Firefox", executablePath: "/usr/lib/firefox/firefox", isVerifiedCompatible: true }),
    installedApp({ name: "İş Takip", executablePath: "/opt/istakip/bin", isVerifiedCompatible: false }),
  ];
  const names = (shown: InstalledApp[]) => shown.map((app) => app.name);

  it.each<[string, boolean, string[]]>([
    ["", false, ["Google Chrome", "VS Code", "Firefox", "İş Takip"]],
    ["   ", false, ["Google Chrome", "VS Code", "Firefox", "İş Takip"]],
    ["   ", true, ["Google Chrome", "Firefox"]],
    ["CHROME", false, ["Google Chrome"]],
    ["share", false, ["VS Code"]],
    [" code", false, ["VS Code"]],
    [" chrome", false, ["Google Chrome"]],
    [" fire", false, []],
    ["code", true, []],
    ["İŞ", false, ["İş Takip"]],
    ["takıp", false, ["İş Takip"]],
    ["/OPT/İS", false, ["İş Takip"]],
  ])("search %j, verified only %s", (search, verifiedOnly, expected) => {
    expect(names(shownInstalledApps(apps, search, verifiedOnly))).toEqual(expected);
  });
});
