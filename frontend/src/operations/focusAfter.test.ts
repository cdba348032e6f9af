// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { removalFocusOrder, useFocusRequest, type FocusTarget } from "./focusAfter";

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

describe("useFocusRequest", () => {
  afterEach(() => {
    cleanup();
    document.body.replaceChildren();
  });

  // A page of three buttons: the one an operation started from (`origin`,
  // disabled or removed as the case says), its card's stand-in and an
  // unrelated one; `focus` names where focus is when the request comes.
  function page(origin: "enabled" | "disabled" | "removed", focus: "origin" | "body" | "other") {
    document.body.innerHTML = `<button id="origin"></button><div id="card" tabindex="-1"></div><button id="other"></button>`;
    const byId = (id: string) => document.getElementById(id) as HTMLElement;
    const started = byId("origin");
    if (focus === "origin") started.focus();
    if (focus === "other") byId("other").focus();
    if (origin === "disabled") started.setAttribute("disabled", "");
    if (origin === "removed") started.remove();
    return { started, targets: [started, "#card"] as FocusTarget[] };
  }

  it.each<[string, "enabled" | "disabled" | "removed", "origin" | "body" | "other", string]>([
    ["lost focus goes back to the control", "enabled", "body", "origin"],
    ["a control still out of use gives way to the next target", "disabled", "body", "card"],
    ["a control that went gives way to the next target", "removed", "body", "card"],
    ["focus still on the control stays there", "enabled", "origin", "origin"],
    // jsdom keeps focus on a control that became disabled, as some engines do
    ["focus on a control out of use counts as lost", "disabled", "origin", "card"],
    ["focus the person moved elsewhere stays there", "enabled", "other", "other"],
  ])("%s", (_, origin, focus, expected) => {
    const { targets } = page(origin, focus);
    const { result } = renderHook(() => useFocusRequest());
    act(() => result.current(targets));
    expect(document.activeElement?.id).toBe(expected);
  });

  it("leaves focus alone when no target is there", () => {
    page("removed", "body");
    const { result } = renderHook(() => useFocusRequest());
    act(() => result.current(["#nothing"]));
    expect(document.activeElement).toBe(document.body);
  });
});
