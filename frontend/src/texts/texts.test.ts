import { describe, expect, it } from "vitest";
import { colorPalette, formatBytes, paletteColorAt, strategyLabel } from "./format";
import { labelsEn, labelsTr } from "./labels";
import { languageOf, translate } from "./translate";

const KB = 1024;
const MB = 1024 * KB;
const GB = 1024 * MB;

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
    [Number.POSITIVE_INFINITY, "0 B"],
    ["2048", "0 B"],
    [null, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"],
    [2560, "3 KB"],
    [MB - 1, "1024 KB"],
    [MB, "1.0 MB"],
    [1_310_720, "1.3 MB"],
    [GB - 1, "1024.0 MB"],
    [GB, "1.00 GB"],
    [1_207_959_552, "1.13 GB"],
    [2 * 1024 * GB, "2048.00 GB"],
    [5 * 1024 * GB, "5120.00 GB"],
  ])("%s gives %s", (value, text) => {
    expect(formatBytes(value)).toBe(text);
  });
});

describe("translate", () => {
  it.each([
    ["en", "English"],
    ["EN", "Turkish"],
    ["en-US", "Turkish"],
    ["de", "Turkish"],
    ["tr", "Turkish"],
    ["", "Turkish"],
  ])("language %s gives %s labels", (lang, expected) => {
    const table = expected === "English" ? labelsEn : labelsTr;
    expect(translate(lang, "navRunning")).toBe(table.navRunning);
    expect(translate(lang, "newClone")).toBe(table.newClone);
  });

  it("turns only the exact setting en into English", () => {
    expect(languageOf("en")).toBe("en");
    for (const other of ["EN", "en-US", "tr", "de", undefined, null]) expect(languageOf(other)).toBe("tr");
  });

  it("keeps the three Running keys apart in Turkish", () => {
    expect([translate("en", "running"), translate("en", "runningCount"), translate("en", "navRunning")]).toEqual([
      "Running",
      "Running",
      "Running",
    ]);
    expect([translate("tr", "running"), translate("tr", "runningCount"), translate("tr", "navRunning")]).toEqual([
      "Çalışıyor",
      "Çalışan",
      "Çalışanlar",
    ]);
  });

  it("has the same keys, all filled, in both dictionaries", () => {
    expect(Object.keys(labelsTr).sort()).toEqual(Object.keys(labelsEn).sort());
    for (const table of [labelsEn, labelsTr]) {
      for (const [key, text] of Object.entries(table)) expect(text, key).not.toBe("");
    }
  });
});

describe("strategyLabel", () => {
  it.each([
    ["chromiumProfile", "Chromium"],
    ["electronProfile", "Electron"],
    ["geckoProfile", "Gecko"],
    ["homeOverride", "HOME"],
    ["nativeLaunch", "Native"],
    ["autoDetect", "Auto"],
    [undefined, "Auto"],
    [null, "Auto"],
    ["toString", "Auto"],
    ["ChromiumProfile", "Auto"],
  ])("%s is %s", (strategy, label) => {
    expect(strategyLabel(strategy)).toBe(label);
  });
});

describe("colorPalette", () => {
  it("wraps its position after eight colours", () => {
    expect(paletteColorAt(0)).toBe("#3B82F6");
    expect(paletteColorAt(8)).toBe("#3B82F6");
    expect(paletteColorAt(9)).toBe("#10B981");
    expect(colorPalette).toHaveLength(8);
    expect(Object.isFrozen(colorPalette)).toBe(true);
  });
});
