import { describe, expect, it } from "vitest";
import { tabAfterKey, type Tab } from "./tabs";

describe("tabAfterKey", () => {
  it.each<[Tab, string, Tab | null]>([
    ["appearance", "ArrowRight", "network"],
    ["network", "ArrowRight", "advanced"],
    ["advanced", "ArrowRight", "appearance"],
    ["appearance", "ArrowLeft", "advanced"],
    ["advanced", "ArrowLeft", "network"],
    ["network", "Home", "appearance"],
    ["network", "End", "advanced"],
    // Up and Down belong to a vertical list; Enter and Tab keep their own meaning.
    ["network", "ArrowDown", null],
    ["network", "Enter", null],
    ["network", "Tab", null],
    ["network", "constructor", null],
  ])("from %s, %s reaches %s", (current, key, expected) => {
    expect(tabAfterKey(current, key)).toBe(expected);
  });
});
