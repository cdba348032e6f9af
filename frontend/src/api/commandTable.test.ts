import { afterEach, describe, expect, it } from "vitest";
import dispatchSource from "../../../desktop/commands/dispatch.cpp?raw";
import type { IpcBridge } from "./bridge";
import { api } from "./index";

// The page and the backend name the same commands with the same argument
// keys. The backend's side is its dispatcher's table (its readers refuse any
// key the table leaves out); the page's side is what each wrapper of `api`
// really sends, found by calling them all.

type Signatures = Record<string, string[]>;

function dispatcherTable(source: string): Signatures {
  const table: Signatures = {};
  const entry = /\{\s*"([^"]+)"\s*,\s*&\w+\s*,\s*\{([^{}]*)\}\s*\}/g;
  for (const [, name, keys] of source.matchAll(entry)) {
    table[name] = Array.from(keys.matchAll(/"([^"]+)"/g), (key) => key[1]).sort();
  }
  return table;
}

async function pageTable(): Promise<Signatures> {
  const sent: [string, Record<string, unknown>][] = [];
  const bridge: IpcBridge = {
    invoke: (name, args) => {
      sent.push([name, args]);
      return Promise.resolve(null);
    },
  };
  (globalThis as { window?: unknown }).window = { __MIRROVANE_IPC__: bridge };
  for (const wrapper of Object.values(api) as ((...args: unknown[]) => Promise<unknown>)[]) {
    await wrapper("placeholder", "placeholder", "placeholder").catch(() => {});
  }
  const table: Signatures = {};
  // The dialogs are the shell's own, not the dispatcher's.
  for (const [name, args] of sent) if (!name.startsWith("plugin:")) table[name] = Object.keys(args).sort();
  return table;
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("the command table", () => {
  it("holds the same commands with the same argument keys on both sides", async () => {
    const backend = dispatcherTable(dispatchSource);
    expect(Object.keys(backend)).toContain("get_app_meta");
    expect(backend.export_clone_cmd).toEqual(["id", "outputZip"]);
    expect(await pageTable()).toEqual(backend);
  });
});
