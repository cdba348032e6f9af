import { useEffect, useState } from "react";

// Where the keyboard goes once an operation has removed or added what it was
// on, so that it does not fall back to the page and start again from the top.

// The element that stands in for a removed entry of a list: the entry itself
// while it is still there (its removal failed), else the one after it, else
// the one before it.
export function removalFocusOrder(ids: readonly string[], removed: string): string[] {
  const at = ids.indexOf(removed);
  if (at < 0) return [removed];
  return [removed, ids[at + 1], ids[at - 1]].filter((id): id is string => id !== undefined);
}

// A selector, or the element whose attribute holds exactly this value (an id
// from the backend, never pasted into a selector).
export type FocusTarget = string | { attribute: string; value: string };

export const cardTarget = (id: string): FocusTarget => ({ attribute: "data-clone-id", value: id });
export const groupRowTarget = (id: string): FocusTarget => ({ attribute: "data-group-id", value: id });

function find(target: FocusTarget): HTMLElement | null {
  if (typeof target === "string") return document.querySelector<HTMLElement>(target);
  const candidates = document.querySelectorAll<HTMLElement>(`[${target.attribute}]`);
  return Array.from(candidates).find((element) => element.getAttribute(target.attribute) === target.value) ?? null;
}

// Focuses the first of the targets found once the page has been drawn with
// the operation's outcome, and brings it into view; a request that finds
// nothing leaves focus where it is.
export function useFocusRequest(): (targets: FocusTarget[]) => void {
  const [request, setRequest] = useState<FocusTarget[] | null>(null);
  useEffect(() => {
    if (request === null) return;
    for (const target of request) {
      const element = find(target);
      if (!element) continue;
      element.focus({ preventScroll: true });
      // Into the middle of the pane, clear of the banner stuck to its top.
      element.scrollIntoView?.({ block: "center" });
      return;
    }
  }, [request]);
  return setRequest;
}
