// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RuntimeStatus, RuntimeStatusMap } from "../api/types";
import { cloneView } from "../testing/fixtures";
import { strategyLabel } from "../texts/format";
import { App, statusPollMs } from "./App";

// Every card of an app clone asks for its strategy's label once each time
// it is drawn, so the calls count the cards drawn.
vi.mock("../texts/format", async (importOriginal) => {
  const original = await importOriginal<typeof import("../texts/format")>();
  return { ...original, strategyLabel: vi.fn(original.strategyLabel) };
});
const cardsDrawn = () => vi.mocked(strategyLabel).mock.calls.length;

const cloneCount = 200;
const clones = Array.from({ length: cloneCount }, (_, index) =>
  cloneView({ id: `00000000-0000-4000-8000-${String(index).padStart(12, "0")}`, name: `Clone ${index}` }, { running: index % 2 === 0, memory: index % 2 === 0 ? 4096 : 0 }),
);
const statusOf = (index: number, memoryBytes = 4096): RuntimeStatus =>
  index % 2 === 0
    ? { isRunning: true, pid: 4321, memoryBytes, processCount: 1, startedAt: null }
    : { isRunning: false, pid: null, memoryBytes: 0, processCount: 0, startedAt: null };

let statuses: RuntimeStatusMap = {};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
  statuses = Object.fromEntries(clones.map((view, index) => [view.clone.id, statusOf(index)]));
  const answers: Record<string, () => unknown> = {
    get_app_meta: () => ({ version: "1.1.3", os: "linux", dataRoot: "/d", defaultProfilesRoot: "/p" }),
    get_settings_cmd: () => ({ defaultProfilesRoot: "/p", defaultAddToDockOrTaskbar: true, defaultCreateDesktopShortcut: true, confirmBeforeReset: true, language: "en" }),
    list_clones_enriched: () => structuredClone(clones),
    get_web_presets: () => [],
    list_groups_cmd: () => [],
    scan_installed_apps_cmd: () => [],
    // A fresh answer every time, as the backend gives: equal values, new objects.
    refresh_runtime_statuses: () => structuredClone(statuses),
  };
  window.__MIRROVANE_IPC__ = { invoke: (name) => Promise.resolve(answers[name]()) };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__MIRROVANE_IPC__;
});

// Drawing 200 cards in jsdom takes about half a second on an idle machine
// and many times that on a loaded one (the suite runs beside every other
// test, each file in a worker of its own): the waits are sized for the work,
// so that only a wrong drawing fails the test, never a slow one.
const drawingWaitMs = 60_000;

describe("the status poll over 200 clones", () => {
  it("draws nothing when no status changed, and only the card whose status did", { timeout: drawingWaitMs }, async () => {
    render(<App />);
    await screen.findByText(`All Clones (${cloneCount})`, undefined, { timeout: drawingWaitMs });
    // the start-up's last answer (the installed programs) arrives after the list
    await act(async () => {});
    expect(cardsDrawn()).toBeGreaterThanOrEqual(cloneCount);

    vi.mocked(strategyLabel).mockClear();
    await act(() => vi.advanceTimersByTimeAsync(statusPollMs * 3));
    expect(cardsDrawn()).toBe(0);

    // one clone's memory moved and another one stopped
    statuses[clones[10].clone.id] = statusOf(10, 8192);
    statuses[clones[20].clone.id] = statusOf(21);
    await act(() => vi.advanceTimersByTimeAsync(statusPollMs));
    expect(cardsDrawn()).toBe(2);
    expect(document.querySelectorAll(".running-dot")).toHaveLength(cloneCount / 2 - 1);
  });
});
