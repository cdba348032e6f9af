import { describe, expect, it } from "vitest";
import { removalFocusOrder } from "./focusAfter";

describe("removalFocusOrder", () => {
  it.each<[string[], string, string[]]>([
    [["a", "b", "c"], "b", ["b", "c", "a"]],
    [["a", "b", "c"], "a", ["a", "b"]],
    [["a", "b", "c"], "c", ["c", "b"]],
    [["a"], "a", ["a"]],
    // removed from outside the shown list (a filter hid it): only itself
    [["a", "b"], "x", ["x"]],
  ])("in %j, removing %s tries %j", (ids, removed, expected) => {
    expect(removalFocusOrder(ids, removed)).toEqual(expected);
  });
});
