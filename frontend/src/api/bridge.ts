// The one way out of the page: the shell's bridge script (or, in end-to-end
// runs, the test server's init script) defines window.__MIRROVANE_IPC__.
// Its invoke resolves with the answer's decoded `value`, or rejects with the
// backend's error text unchanged (the `error` of the {"ok":false} envelope).

export interface IpcBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __MIRROVANE_IPC__?: IpcBridge;
  }
}

// Shown in the banner when the page is opened outside the shell; a string,
// like every backend rejection, so callers treat it the same way.
export const bridgeMissingText = "IPC bridge unavailable";

// Hands name and arguments to the bridge unchanged; no time-out, no retry and
// no catching: every caller decides what a rejection means for it.
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = window.__MIRROVANE_IPC__;
  if (!bridge) return Promise.reject(bridgeMissingText);
  return bridge.invoke(name, args) as Promise<T>;
}
