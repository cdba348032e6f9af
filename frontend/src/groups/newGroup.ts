import type { CloneWorkspaceGroup } from "../api/types";
import { paletteColorAt } from "../texts/format";

export const groupLaunchDelayMs = 400;

export function newGroup(
  name: string,
  cloneIds: string[],
  existingGroupCount: number,
  now: Date,
  id: string,
): CloneWorkspaceGroup {
  return {
    id,
    name: name.trim(),
    colorHex: paletteColorAt(existingGroupCount),
    cloneIds: [...cloneIds],
    launchDelayMs: groupLaunchDelayMs,
    createdAt: now.toISOString(),
  };
}

// Clicking a member again takes it out; otherwise it joins at the end, so the
// click order becomes the launch order.
export function toggleMember(chosen: string[], id: string): string[] {
  return chosen.includes(id) ? chosen.filter((other) => other !== id) : [...chosen, id];
}

// crypto.randomUUID needs a secure context, which a custom URI scheme may not
// be; getRandomValues works everywhere.
export function randomUuid(): string {
  if (typeof crypto.randomUUID === "function" && globalThis.isSecureContext) return crypto.randomUUID();
  return uuidFromBytes(crypto.getRandomValues(new Uint8Array(16)));
}

export function uuidFromBytes(random: Uint8Array): string {
  const bytes = Uint8Array.from(random.subarray(0, 16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
