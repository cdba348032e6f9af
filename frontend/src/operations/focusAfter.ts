import { useEffect, useState } from "react";

// Where the keyboard goes once an operation has ended, so that it does not
// fall back to the page and start again from the top: a control disabled
// while the operation ran lets focus go, and one that was replaced or
// removed takes it along.

// The element that stands in for a removed entry of a list: the entry itself
// while it is still there (its removal failed), else the one after it, else
// the one before it.
export function removalFocusOrder(ids: readonly string[], removed: string): string[] {
  const at = ids.indexOf(removed);
  if (at < 0) return [removed];
  return [removed, ids[at + 1], ids[at - 1]].filter((id): id is string => id !== undefined);
}

// An element, a selector, or the element whose attribute holds exactly this
// value (an id from the backend, never pasted into a selector).
export type FocusTarget = HTMLElement | string | { attribute: string; value: string };

export const cardTarget = (id: string): FocusTarget => ({ attribute: "data-clone-id", value: id });
export const groupRowTarget = (id: string): FocusTarget => ({ attribute: "data-group-id", value: id });
// A control that an operation may rebuild, named by its `data-control`.
export const controlTarget = (name: string): FocusTarget => ({ attribute: "data-control", value: name });

// The control in focus as an operation starts (the one the keyboard or the
// pointer used), as the first target for when it ends; none when focus is
// on the page itself.
export function controlInFocus(): FocusTarget[] {
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body ? [active] : [];
}

// The ids of the cards in the order the list shows them.
export function shownCardIds(): string[] {
  return Array.from(document.querySelectorAll<HTMLElement>(".clone-card[data-clone-id]"), (card) => card.dataset.cloneId ?? "");
}

function find(target: FocusTarget): HTMLElement | null {
  if (target instanceof HTMLElement) return target.isConnected ? target : null;
  if (typeof target === "string") return document.querySelector<HTMLElement>(target);
  const candidates = document.querySelectorAll<HTMLElement>(`[${target.attribute}]`);
  return Array.from(candidates).find((element) => element.getAttribute(target.attribute) === target.value) ?? null;
}

// Focus that is on nothing, on the page itself, or on a control that went
// away or out of use has been lost; focus the person moved elsewhere while
// the operation ran stays where they put it.
function focusLost(): boolean {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || active === document.body) return true;
  return !active.isConnected || active.matches(":disabled");
}

// Brings the element into the visible part of its pane, clear of the banner
// stuck to the pane's top; one already in view stays where it is, so the list
// does not jump under the person's eyes.
function bringIntoView(element: HTMLElement) {
  const pane = element.closest(".center-pane");
  if (pane === null) {
    element.scrollIntoView?.({ block: "nearest" });
    return;
  }
  const paneBox = pane.getBoundingClientRect();
  const banner = pane.querySelector(".action-banner");
  const top = banner === null ? paneBox.top : Math.max(paneBox.top, banner.getBoundingClientRect().bottom);
  const box = element.getBoundingClientRect();
  if (box.top >= top && box.bottom <= paneBox.bottom) return;
  element.scrollIntoView?.({ block: "center" });
}

// Once the page has been drawn with the operation's outcome, and only when
// focus has been lost, focuses the first of the targets that takes it and
// brings it into view; a request that finds none leaves focus where it is.
// Focus still on a target (a card the list moved, and the control in it) is
// brought into view where the list put it.
export function useFocusRequest(): (targets: FocusTarget[]) => void {
  const [request, setRequest] = useState<FocusTarget[] | null>(null);
  useEffect(() => {
    if (request === null) return;
    if (!focusLost()) {
      const active = document.activeElement as HTMLElement;
      if (request.some((target) => find(target) === active)) bringIntoView(active);
      return;
    }
    for (const target of request) {
      const element = find(target);
      if (element === null || element.matches(":disabled")) continue;
      element.focus({ preventScroll: true });
      if (document.activeElement !== element) continue;
      bringIntoView(element);
      return;
    }
  }, [request]);
  return setRequest;
}
