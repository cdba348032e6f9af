import { describe, expect, it } from "vitest";
import { cloneView } from "../testing/fixtures";
import { fillPlaceholders } from "./operationTexts";
import { successTexts } from "./successTexts";

const MB = 1024 * 1024;
const issue = { cloneId: "x", cloneName: "x", severity: "warning", message: "m" };
const breakdown = {
  shortcutBytes: 1024,
  iconBytes: 1024,
  profileDataBytes: 10 * MB,
  profileFileCount: 3,
  shortcutExists: true,
  profileExists: true,
  totalBytes: 10 * MB + 2048,
};

describe("success texts", () => {
  it.each<[string, string]>([
    [successTexts.created("en", [cloneView({ name: "A — 2" }), cloneView({ name: "A — 3" })]), "✓ Created 2 isolated clone(s): A — 2, A — 3"],
    [successTexts.created("tr", [cloneView({ name: "A" })]), "✓ 1 izole klon oluşturuldu: A"],
    [successTexts.launched("en", { isRunning: true, pid: 77, memoryBytes: 0, processCount: 1, startedAt: null }), "✓ Launched (PID 77)"],
    [successTexts.launched("en", { isRunning: true, pid: null, memoryBytes: 0, processCount: 1, startedAt: null }), "✓ Launched (PID ?)"],
    [successTexts.stopped("en", true), "✓ Clone stopped cleanly."],
    [successTexts.stopped("en", false), "✓ Already stopped."],
    [successTexts.pinToggled("tr", false), "✓ Görev Çubuğu / Dock'tan kaldırıldı."],
    [
      successTexts.cacheCleaned("en", { freedBytes: 1536, removedFileCount: 4, cleanedDirectories: [] }),
      "✓ Freed 2 KB (4 files, logins preserved)",
    ],
    [successTexts.duplicated("en", cloneView({ name: "Copy" })), "✓ Created duplicate 'Copy'"],
    [successTexts.forked("tr", cloneView({ name: "Copy" })), "✓ 'Copy' profil verileriyle çoğaltıldı."],
    [successTexts.exported("en", 1_310_720), "✓ Exported backup (1.3 MB)"],
    [successTexts.deleted("en", breakdown, true), "✓ Deleted (10.0 MB freed)"],
    [successTexts.deleted("en", breakdown, false), "✓ Deleted (2 KB freed)"],
    [successTexts.doctor("en", { cloneCount: 3, issues: [] }), "✓ Healthy — 3 clones checked, 0 issues found."],
    [successTexts.doctor("en", { cloneCount: 3, issues: [issue, issue] }), "Found 2 issue(s) across 3 clone(s)."],
    [successTexts.doctor("tr", { cloneCount: 3, issues: [issue] }), "3 klonda 1 sorun bulundu."],
    [successTexts.autoFixed("en", { fixedCount: 2, remainingIssues: [issue] }), "✓ Fixed 2 clone(s), 1 issue(s) remaining."],
    [successTexts.imported("en", cloneView({ name: "Back" })), "✓ Restored clone 'Back'"],
    [successTexts.stoppedAll("tr", { stoppedCount: 0 }), "✓ 0 çalışan klon durduruldu."],
    [successTexts.rescanned("en", []), "✓ Found 0 installed desktop applications."],
    [successTexts.groupLaunched("tr", 2, "Sabah"), "✓ 'Sabah' grubundan 2 klon başlatıldı."],
    [successTexts.settingsSaved("tr"), "✓ Ayarlar kaydedildi."],
  ])("%s", (actual, expected) => {
    expect(actual).toBe(expected);
  });

  it("inserts names that look like placeholders as they are", () => {
    expect(successTexts.created("en", [cloneView({ name: "{names}" }), cloneView({ name: "{count}" })])).toBe(
      "✓ Created 2 isolated clone(s): {names}, {count}",
    );
    expect(successTexts.groupLaunched("en", 1, "{count} $& $1")).toBe("✓ Launched 1 clone(s) from '{count} $& $1'.");
  });

  it("leaves a placeholder without a value in place", () => {
    expect(fillPlaceholders("{a} and {b}", { a: 1 })).toBe("1 and {b}");
    expect(fillPlaceholders("{constructor}", {})).toBe("{constructor}");
  });
});
