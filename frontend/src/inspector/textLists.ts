// The inspector edits two lists as free text; the record always holds the
// parse of the whole text, while the text area keeps what was typed.

import { defaultProxyPort } from "../api/defaults";
import type { EnvVarEntry } from "../api/types";

export function parseArguments(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

export function argumentsText(list: string[]): string {
  return list.join("\n");
}

// Split at the first "=" only: values may hold "=" themselves, and a blank
// right after it belongs to the value.
export function parseEnvironment(text: string): EnvVarEntry[] {
  const entries: EnvVarEntry[] = [];
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    const equals = line.indexOf("=");
    if (equals < 0) continue;
    const key = line.slice(0, equals).trim();
    if (key === "") continue;
    entries.push({ key, value: line.slice(equals + 1) });
  }
  return entries;
}

export function environmentText(list: EnvVarEntry[]): string {
  return list.map((entry) => `${entry.key}=${entry.value}`).join("\n");
}

const highestPort = 65535;

// The port field as typed, read when it is left or the clone is saved: an
// emptied field or 0 gives the default port, any other whole number up to
// 65535 is the port, and anything else is no port (null).
export function readPort(text: string): number | null {
  const digits = text.trim();
  if (!/^\d*$/.test(digits)) return null;
  const value = digits === "" ? 0 : Number(digits);
  if (value === 0) return defaultProxyPort;
  return value <= highestPort ? value : null;
}

// While the person types, the field keeps digits only.
export function portDigits(typed: string): string {
  return typed.replace(/\D/g, "");
}
