import { labelsEn, labelsTr, type LabelKey } from "./labels";

export type Lang = "tr" | "en";

// Only the exact code "en" is English; "EN", "en-US" and anything else stay
// Turkish, the product's own language.
export function languageOf(setting: unknown): Lang {
  return setting === "en" ? "en" : "tr";
}

export function translate(lang: string, key: LabelKey): string {
  return lang === "en" ? labelsEn[key] : labelsTr[key];
}
