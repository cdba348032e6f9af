// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CloneSettings, CloneView } from "../api/types";
import { cloneView } from "../testing/fixtures";
import { App, statusPollMs } from "./App";

// A canned value, or a function of the arguments that gives one.
type Answer = unknown;

// The shell's bridge with canned answers: the page's behaviour is what is
// under test here, and no backend runs inside the test process.
function installBackend(overrides: Record<string, Answer> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const settings: CloneSettings = {
    defaultProfilesRoot: "/home/u/MirrovaneData",
    defaultAddToDockOrTaskbar: true,
    defaultCreateDesktopShortcut: true,
    confirmBeforeReset: true,
    language: "en",
  };
  const answers: Record<string, Answer> = {
    get_app_meta: { version: "1.1.3", os: "linux", dataRoot: "/d", defaultProfilesRoot: "/home/u/MirrovaneData" },
    get_settings_cmd: settings,
    list_clones_enriched: [],
    get_web_presets: [],
    list_groups_cmd: [],
    scan_installed_apps_cmd: [],
    refresh_runtime_statuses: {},
    ...overrides,
  };
  window.__MIRROVANE_IPC__ = {
    invoke: (name, args) => {
      calls.push([name, args]);
      if (!(name in answers)) return Promise.reject(`Command ${name} not found`);
      const answer = answers[name];
      try {
        const value = typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
        return value instanceof Promise ? value : Promise.resolve(structuredClone(value));
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
  };
  return { calls, names: () => calls.map(([name]) => name), sent: (name: string) => calls.filter(([n]) => n === name).map(([, a]) => a) };
}

const failWith = (text: string) => () => {
  throw text;
};

const work = cloneView({ id: "11111111-1111-4111-8111-111111111111", name: "Work", customArguments: ["--a"] });
const play = cloneView({ id: "22222222-2222-4222-8222-222222222222", name: "Play" }, { running: true, memory: 1024 });

beforeEach(() => {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__MIRROVANE_IPC__;
});

describe("start-up", () => {
  it("shows a failed start-up request's error in the banner instead of an empty list", async () => {
    const backend = installBackend({ list_clones_enriched: failWith("JSON error: expected value at line 1 column 1") });
    render(<App />);
    const banner = await screen.findByRole("alert");
    expect(banner.className).toContain("error");
    expect(within(banner).getByText("JSON error: expected value at line 1 column 1")).toBeTruthy();
    // nothing of the other answers is applied and the scan is not sent
    expect(screen.queryByText(/v1\.1\.3/)).toBeNull();
    expect(screen.getByText("Tüm Klonlar (0)")).toBeTruthy();
    expect(backend.names()).not.toContain("scan_installed_apps_cmd");
  });

  it("selects the first clone in the backend's order, not the first card", async () => {
    installBackend({ list_clones_enriched: [cloneView({ id: "b", name: "Beta" }), cloneView({ id: "a", name: "Alpha", isFavorite: true })] });
    render(<App />);
    expect(await screen.findByText("v1.1.3 · LINUX")).toBeTruthy();
    const cards = document.querySelectorAll(".clone-card");
    expect(cards[0].textContent).toContain("Alpha");
    expect(document.querySelector(".clone-card.selected")?.textContent).toContain("Beta");
    expect(screen.getByDisplayValue<HTMLInputElement>("Beta").value).toBe("Beta");
  });

  it("renders outside texts as text, never as markup", async () => {
    const name = '<img src=x onerror="window.__pwned=1">';
    installBackend({ list_clones_enriched: [cloneView({ id: "x", name, notes: "<b>bold</b>" })] });
    render(<App />);
    expect(await screen.findByText(name)).toBeTruthy();
    expect(screen.getAllByText("<b>bold</b>").length).toBeGreaterThan(0);
    expect(document.querySelector("img")).toBeNull();
    expect(document.querySelector(".clone-card b")).toBeNull();
  });
});

describe("reset of a clone's profile data", () => {
  async function openAdvanced(settings: Partial<CloneSettings>) {
    const backend = installBackend({
      get_settings_cmd: {
        defaultProfilesRoot: "",
        defaultAddToDockOrTaskbar: true,
        defaultCreateDesktopShortcut: true,
        confirmBeforeReset: true,
        language: "en",
        ...settings,
      },
      list_clones_enriched: [work],
      update_and_rebuild_clone_cmd: (args: Record<string, unknown>) => ({ ...work, clone: args.clone }),
    });
    render(<App />);
    fireEvent.click(await screen.findByText("Advanced"));
    fireEvent.click(screen.getByRole("button", { name: "Reset Profile Data" }));
    return backend;
  }

  it("asks first while confirmBeforeReset is on, and sends nothing when cancelled", async () => {
    const backend = await openAdvanced({ confirmBeforeReset: true });
    const dialog = screen.getByRole("dialog", { name: "Reset Profile Data" });
    expect(backend.sent("update_and_rebuild_clone_cmd")).toEqual([]);
    fireEvent.click(within(dialog).getByText("Cancel"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(backend.sent("update_and_rebuild_clone_cmd")).toEqual([]);
  });

  it("resets once confirmed", async () => {
    const backend = await openAdvanced({ confirmBeforeReset: true });
    const dialog = screen.getByRole("dialog", { name: "Reset Profile Data" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Reset Profile Data" }));
    await screen.findByText("✓ Profile reset & shortcut rebuilt.");
    expect(backend.sent("update_and_rebuild_clone_cmd")).toEqual([{ clone: work.clone, resetData: true }]);
  });

  it("resets at once while confirmBeforeReset is off", async () => {
    const backend = await openAdvanced({ confirmBeforeReset: false });
    expect(screen.queryByRole("dialog")).toBeNull();
    await screen.findByText("✓ Profile reset & shortcut rebuilt.");
    expect(backend.sent("update_and_rebuild_clone_cmd")).toHaveLength(1);
  });
});

describe("inspector edits", () => {
  it("keeps typed argument text while the record gets the complete lines", async () => {
    const backend = installBackend({
      list_clones_enriched: [work],
      update_and_rebuild_clone_cmd: (args: Record<string, unknown>) => ({ ...work, clone: args.clone }),
    });
    render(<App />);
    fireEvent.click(await screen.findByText("Advanced"));
    const area = screen.getByDisplayValue<HTMLTextAreaElement>("--a");
    fireEvent.change(area, { target: { value: "--a\n" } });
    expect(area.value).toBe("--a\n");
    fireEvent.change(area, { target: { value: "--a\n  --b  \n" } });
    fireEvent.click(screen.getByText("Save & Rebuild Shortcut"));
    await screen.findByText("✓ Saved & shortcut rebuilt.");
    expect((backend.sent("update_and_rebuild_clone_cmd")[0].clone as { customArguments: string[] }).customArguments).toEqual(["--a", "--b"]);
  });

  it("follows the card's favourite mark, so a later save does not undo it", async () => {
    let stored = work;
    const backend = installBackend({
      list_clones_enriched: () => [stored],
      update_and_rebuild_clone_cmd: (args: Record<string, unknown>) => {
        stored = { ...stored, clone: args.clone as CloneView["clone"] };
        return stored;
      },
    });
    render(<App />);
    const name = await screen.findByDisplayValue<HTMLInputElement>("Work");
    fireEvent.change(name, { target: { value: "Work edited" } });
    fireEvent.click(screen.getByTitle("Favorite"));
    await waitFor(() => expect(document.querySelector(".clone-card svg[fill='#fbbf24']")).not.toBeNull());
    // the unsaved edit survives the favourite change
    expect(screen.getByDisplayValue("Work edited")).toBeTruthy();
    fireEvent.click(screen.getByText("Save & Rebuild Shortcut"));
    await screen.findByText("✓ Saved & shortcut rebuilt.");
    const saved = backend.sent("update_and_rebuild_clone_cmd").at(-1)?.clone as CloneView["clone"];
    expect(saved).toMatchObject({ name: "Work edited", isFavorite: true });
  });
});

describe("inspector working copy", () => {
  it("survives status polls and plain reloads, and starts afresh after a launch", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    let stored = work;
    installBackend({
      list_clones_enriched: () => [stored],
      refresh_runtime_statuses: () => ({ [work.clone.id]: { isRunning: true, pid: 7, memoryBytes: 0, processCount: 1, startedAt: null } }),
      launch_clone_cmd: () => {
        stored = { ...stored, clone: { ...stored.clone, lastLaunchedAt: "2024-06-01T00:00:00Z", launchCount: 1 } };
        return { isRunning: true, pid: 7, memoryBytes: 0, processCount: 1, startedAt: null };
      },
    });
    render(<App />);
    fireEvent.change(await screen.findByDisplayValue("Work"), { target: { value: "Unsaved" } });
    await act(() => vi.advanceTimersByTimeAsync(statusPollMs));
    fireEvent.click(screen.getByText("Refresh Status"));
    await screen.findByText("✓ Live status updated.");
    expect(screen.getByDisplayValue("Unsaved")).toBeTruthy();
    fireEvent.click(screen.getByText("Launch"));
    await waitFor(() => expect(screen.queryByDisplayValue("Unsaved")).toBeNull());
    expect(screen.getByDisplayValue("Work")).toBeTruthy();
  });
});

describe("operations", () => {
  it("shows a failed launch's text in an error banner and reloads all the same", async () => {
    const backend = installBackend({
      list_clones_enriched: [work],
      launch_clone_cmd: failWith("IO error: No such file or directory (os error 2)"),
    });
    render(<App />);
    fireEvent.click(await screen.findByText("Launch"));
    const banner = await screen.findByRole("alert");
    expect(banner.className).toContain("error");
    expect(banner.textContent).toContain("IO error: No such file or directory (os error 2)");
    expect(banner.textContent).toMatch(/\d+ ms/);
    await waitFor(() => expect(backend.names().filter((name) => name === "list_clones_enriched")).toHaveLength(2));
  });

  it("starts no export and shows no banner when the save dialog is cancelled", async () => {
    const backend = installBackend({ list_clones_enriched: [work], "plugin:dialog|save": null });
    render(<App />);
    fireEvent.click(await screen.findByText("Advanced"));
    fireEvent.click(screen.getByText("Export Backup (.zip)"));
    await waitFor(() => expect(backend.sent("plugin:dialog|save")).toHaveLength(1));
    expect(backend.sent("plugin:dialog|save")[0]).toMatchObject({ defaultPath: "Work.mirrovane.zip" });
    expect(backend.names()).not.toContain("export_clone_cmd");
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByText("Fork + Data").closest("button") as HTMLButtonElement).disabled).toBe(false);
  });

  it("reports a settings save in the language it started in, then switches", async () => {
    installBackend({
      get_settings_cmd: { defaultProfilesRoot: "", defaultAddToDockOrTaskbar: true, defaultCreateDesktopShortcut: true, confirmBeforeReset: true, language: "tr" },
      save_settings_cmd: (args: Record<string, unknown>) => args.settings,
    });
    render(<App />);
    fireEvent.click(await screen.findByTitle("Ayarlar"));
    fireEvent.change(screen.getByDisplayValue("Türkçe (TR)"), { target: { value: "en" } });
    expect(screen.getByText("Ayarları Kaydet")).toBeTruthy();
    fireEvent.click(screen.getByText("Ayarları Kaydet"));
    expect(await screen.findByText("✓ Ayarlar kaydedildi.")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toContain("✓ Ayarlar kaydedildi.");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("All Clones (0)")).toBeTruthy();
  });
});

describe("status poll", () => {
  it("replaces only the runtime of listed clones, and only while the page is visible", async () => {
    vi.useFakeTimers();
    let visibility = "hidden";
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
    const backend = installBackend({
      list_clones_enriched: [work, play],
      refresh_runtime_statuses: {
        [work.clone.id]: { isRunning: true, pid: 99, memoryBytes: 2048, processCount: 1, startedAt: null },
        "33333333-3333-4333-8333-333333333333": { isRunning: true, pid: 1, memoryBytes: 0, processCount: 1, startedAt: null },
      },
    });
    render(<App />);
    await act(() => vi.advanceTimersByTimeAsync(statusPollMs));
    expect(backend.names()).not.toContain("refresh_runtime_statuses");
    visibility = "visible";
    await act(() => vi.advanceTimersByTimeAsync(statusPollMs));
    expect(backend.sent("refresh_runtime_statuses")).toHaveLength(1);
    const cards = Array.from(document.querySelectorAll(".clone-card"), (card) => card.textContent ?? "");
    expect(cards.find((text) => text.includes("Work"))).toContain("PID 99");
    // no entry for Play in the answer: its running state stays
    expect(cards.find((text) => text.includes("Play"))).toContain("PID 4321");
  });
});

describe("keyboard", () => {
  it("keeps focus inside an open dialog and gives it back to the control that opened it", async () => {
    const backend = installBackend({ list_clones_enriched: [work] });
    render(<App />);
    const opener = await screen.findByTitle("Settings");
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Mirrovane Settings" });
    const controls = Array.from(dialog.querySelectorAll<HTMLElement>("button, input, select"));
    // the first control of the body, not the close cross of the header
    expect(document.activeElement).toBe(screen.getByDisplayValue("/home/u/MirrovaneData"));

    controls.at(-1)?.focus();
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Tab" });
    expect(document.activeElement).toBe(controls[0]);
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(controls.at(-1));

    // focus that reaches the screen behind the dim layer is brought back
    screen.getByText("Refresh Status").closest("button")?.focus();
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Enter" });
    expect(backend.names()).not.toContain("refresh_runtime_statuses");

    fireEvent.click(within(dialog).getByText("Cancel"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("selects a card with Enter or Space, but leaves the keys to the card's own buttons", async () => {
    const backend = installBackend({ list_clones_enriched: [work, play] });
    render(<App />);
    const cards = () => Array.from(document.querySelectorAll<HTMLElement>(".clone-card"));
    const cardOf = (name: string) => cards().find((card) => card.getAttribute("aria-label") === name) as HTMLElement;
    await waitFor(() => expect(cards()).toHaveLength(2));
    expect(cards().every((card) => card.tabIndex === 0)).toBe(true);
    expect(cardOf("Work").className).toContain("selected");

    fireEvent.keyDown(cardOf("Play"), { key: "Enter" });
    expect(cardOf("Play").className).toContain("selected");
    expect(screen.getByDisplayValue("Play")).toBeTruthy();
    fireEvent.keyDown(cardOf("Work"), { key: " " });
    expect(cardOf("Work").className).toContain("selected");

    fireEvent.keyDown(within(cardOf("Play")).getByTitle("Favorite"), { key: "Enter" });
    expect(cardOf("Work").className).toContain("selected");
    expect(backend.names()).not.toContain("update_and_rebuild_clone_cmd");
  });
});

describe("proxy port", () => {
  const proxied = cloneView({
    id: "44444444-4444-4444-8444-444444444444",
    name: "Proxied",
    proxy: { isEnabled: true, scheme: "http", host: "127.0.0.1", port: 8080, bypassList: "" },
  });

  async function openNetwork(language: "en" | "tr") {
    const backend = installBackend({
      get_settings_cmd: { defaultProfilesRoot: "", defaultAddToDockOrTaskbar: true, defaultCreateDesktopShortcut: true, confirmBeforeReset: true, language },
      list_clones_enriched: [proxied],
      update_and_rebuild_clone_cmd: (args: Record<string, unknown>) => ({ ...proxied, clone: args.clone }),
    });
    render(<App />);
    fireEvent.click(await screen.findByText(language === "en" ? "Proxy & Net" : "Proxy & Ağ"));
    return { backend, port: screen.getByDisplayValue<HTMLInputElement>("8080") };
  }
  const savedPort = (backend: ReturnType<typeof installBackend>) =>
    (backend.sent("update_and_rebuild_clone_cmd").at(-1)?.clone as CloneView["clone"]).proxy.port;

  it("can be emptied and retyped, and is read when the field is left", async () => {
    const { backend, port } = await openNetwork("en");
    fireEvent.change(port, { target: { value: "" } });
    expect(port.value).toBe("");
    fireEvent.change(port, { target: { value: "3128" } });
    expect(port.value).toBe("3128");
    fireEvent.change(port, { target: { value: "31x28" } });
    expect(port.value).toBe("3128");
    fireEvent.click(screen.getByText("Save & Rebuild Shortcut"));
    await screen.findByText("✓ Saved & shortcut rebuilt.");
    expect(savedPort(backend)).toBe(3128);

    fireEvent.change(port, { target: { value: "" } });
    fireEvent.blur(port);
    expect(port.value).toBe("8080");
    fireEvent.change(port, { target: { value: "0" } });
    fireEvent.click(screen.getByText("Save & Rebuild Shortcut"));
    await waitFor(() => expect(backend.sent("update_and_rebuild_clone_cmd")).toHaveLength(2));
    expect(savedPort(backend)).toBe(8080);
    expect(port.value).toBe("8080");
  });

  it.each([
    ["en" as const, "The port must be a whole number from 1 to 65535.", "Save & Rebuild Shortcut", "Advanced"],
    ["tr" as const, "Port 1 ile 65535 arasında bir tam sayı olmalıdır.", "Kaydet ve Kısayolu Yenile", "Gelişmiş"],
  ])("above 65535 says so in %s and sends nothing", async (language, message, save, advanced) => {
    const { backend, port } = await openNetwork(language);
    fireEvent.change(port, { target: { value: "70000" } });
    fireEvent.blur(port);
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(port.value).toBe("70000");

    // saved from another tab, the inspector comes back to the field
    fireEvent.click(screen.getByText(advanced));
    fireEvent.click(screen.getByText(save));
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(screen.getByDisplayValue("70000")).toBeTruthy();
    expect(backend.names()).not.toContain("update_and_rebuild_clone_cmd");

    fireEvent.change(screen.getByDisplayValue("70000"), { target: { value: "65535" } });
    fireEvent.blur(screen.getByDisplayValue("65535"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
