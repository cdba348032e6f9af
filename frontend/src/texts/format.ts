export const colorPalette: readonly string[] = Object.freeze([
  "#3B82F6",
  "#10B981",
  "#F59E0B",
  "#EC4899",
  "#8B5CF6",
  "#06B6D4",
  "#EF4444",
  "#6366F1",
]);

// The colour for the n-th item of a list that cycles through the palette.
export function paletteColorAt(position: number): string {
  return colorPalette[position % colorPalette.length];
}

const kilobyte = 1024;
const megabyte = 1024 * kilobyte;
const gigabyte = 1024 * megabyte;

// 1024-based, "." as separator in both languages, GB the largest unit.
// Anything that is not a positive finite number (a digit text included) is "0 B".
export function formatBytes(value: unknown): string {
  if (typeof value !== "number" || !Number.isFinite(value) || value <= 0) return "0 B";
  if (value >= gigabyte) return `${(value / gigabyte).toFixed(2)} GB`;
  if (value >= megabyte) return `${(value / megabyte).toFixed(1)} MB`;
  if (value >= kilobyte) return `${Math.round(value / kilobyte)} KB`;
  return `${value} B`;
}

const strategyLabels: Record<string, string> = {
  chromiumProfile: "Chromium",
  electronProfile: "Electron",
  geckoProfile: "Gecko",
  homeOverride: "HOME",
  nativeLaunch: "Native",
  autoDetect: "Auto",
};

export function strategyLabel(strategy: string | null | undefined): string {
  if (typeof strategy !== "string" || !Object.hasOwn(strategyLabels, strategy)) return "Auto";
  return strategyLabels[strategy];
}
