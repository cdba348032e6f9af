import { describe, expect, it } from "vitest";
import { lockedPackagesOutside, satisfies, within } from "./nodeEngines.mjs";

describe("npm's version ranges", () => {
  it.each([
    ["22.18.0", ">=22.18", true],
    ["22.17.9", ">=22.18.0", false],
    ["22.18.0", "> 22.17", true],
    ["22.17.5", ">22.17", false],
    ["20.19.0", "^20.19.0 || ^22.13.0 || >=24", true],
    ["21.0.0", "^20.19.0 || ^22.13.0 || >=24", false],
    ["23.5.0", "^20.19.0 || ^22.13.0 || >=24", false],
    ["0.2.9", "^0.2.3", true],
    ["0.3.0", "^0.2.3", false],
    ["0.0.4", "^0.0.3", false],
    ["1.3.0", "~1.2.3", false],
    ["1.2.9", "~1.2", true],
    ["20.5.1", "20 || >=22", true],
    ["21.9.9", "20 || >=22", false],
    ["16.0.0", ">= 14", true],
    ["12.99.0", "^10 || ^12.20.0 || ^14.13.0 || >=15.0.0", true],
    ["12.19.0", "^10 || ^12.20.0 || ^14.13.0 || >=15.0.0", false],
    ["18.0.0", "14 - 18", true],
    ["19.0.0", "14 - 18", false],
    ["24.0.0", "*", true],
    ["24.0.0", "<=24.0", true],
    ["24.1.0", "<=24.0", false],
  ])("%s in %s is %s", (version, range, expected) => {
    expect(satisfies(version, range)).toBe(expected);
  });

  it.each([
    ["^22.18.0 || >=24.0.0", ">=22.18", true],
    ["^22.18.0 || >=24.0.0", "^20.19.0 || ^22.13.0 || >=24", true],
    // 23 is left out by the floor, so a package refusing it is no matter.
    ["^22.18.0 || >=24.0.0", "^22.0.0 || >=24", true],
    [">=22.18.0", "^20.19.0 || ^22.13.0 || >=24", false],
    [">=20.19", ">=22", false],
    // Adjacent pieces of the outer range cover a floor that spans them.
    [">=20.0.0 <22.0.0", "20 || 21", true],
  ])("%s within %s is %s", (inner, outer, expected) => {
    expect(within(inner, outer)).toBe(expected);
  });
});

describe("the lock against the floor", () => {
  it("names each locked package whose engines leave out part of the floor, and only those", () => {
    const lock = {
      packages: {
        "": { engines: { node: "^1.0.0" } },
        "node_modules/wide": { version: "1.0.0", engines: { node: ">=18" } },
        "node_modules/a/node_modules/narrow": { version: "3.0.6", engines: { node: ">=22.18" } },
        "node_modules/unstated": { version: "2.0.0" },
      },
    };
    expect(lockedPackagesOutside("^20.19.0 || >=22", lock)).toEqual(["narrow@3.0.6 wants node >=22.18"]);
    expect(lockedPackagesOutside("^22.18.0 || >=24", lock)).toEqual([]);
  });
});
