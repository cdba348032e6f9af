import type { LabelKey } from "../texts/labels";

export type Tab = "appearance" | "network" | "advanced";

export const tabs: [Tab, LabelKey][] = [
  ["appearance", "tabAppearance"],
  ["network", "tabNetwork"],
  ["advanced", "tabAdvanced"],
];

// The tab a key of the tab list moves to from `current`, round the ends;
// null for a key the list leaves alone.
export function tabAfterKey(current: Tab, key: string): Tab | null {
  const at = tabs.findIndex(([value]) => value === current);
  const reached: Record<string, number> = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: tabs.length - 1 };
  if (!Object.hasOwn(reached, key)) return null;
  return tabs[(reached[key] + tabs.length) % tabs.length][0];
}
