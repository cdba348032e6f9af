// What each operation reports after success, built from the command's answer.

import type {
  AutoFixReport,
  CacheCleanResult,
  CloneView,
  DoctorReport,
  InstalledApp,
  RuntimeStatus,
  StopAllResult,
  StorageBreakdown,
} from "../api/types";
import { formatBytes } from "../texts/format";
import type { Lang } from "../texts/translate";
import { fillPlaceholders, inLanguage, successTemplates as templates, type Bilingual } from "./operationTexts";

function say(lang: Lang, template: Bilingual, values: Record<string, string | number> = {}): string {
  return fillPlaceholders(inLanguage(template, lang), values);
}

export const successTexts = {
  created: (lang: Lang, views: CloneView[]) =>
    say(lang, templates.created, { count: views.length, names: views.map((view) => view.clone.name).join(", ") }),
  launched: (lang: Lang, status: RuntimeStatus) => say(lang, templates.launched, { pid: status.pid ?? "?" }),
  stopped: (lang: Lang, wasRunning: boolean) => say(lang, wasRunning ? templates.stopped : templates.alreadyStopped),
  pinToggled: (lang: Lang, pinning: boolean) => say(lang, pinning ? templates.pinned : templates.unpinned),
  cacheCleaned: (lang: Lang, result: CacheCleanResult) =>
    say(lang, templates.cacheCleaned, { freed: formatBytes(result.freedBytes), files: result.removedFileCount }),
  duplicated: (lang: Lang, view: CloneView) => say(lang, templates.duplicated, { name: view.clone.name }),
  saved: (lang: Lang) => say(lang, templates.saved),
  profileReset: (lang: Lang) => say(lang, templates.profileReset),
  forked: (lang: Lang, view: CloneView) => say(lang, templates.forked, { name: view.clone.name }),
  exported: (lang: Lang, archiveBytes: number) => say(lang, templates.exported, { size: formatBytes(archiveBytes) }),
  deleted: (lang: Lang, measured: StorageBreakdown, deleteProfileData: boolean) =>
    say(lang, templates.deleted, { freed: formatBytes(freedByDelete(measured, deleteProfileData)) }),
  doctor: (lang: Lang, report: DoctorReport) =>
    report.issues.length === 0
      ? say(lang, templates.doctorHealthy, { cloneCount: report.cloneCount })
      : say(lang, templates.doctorIssues, { cloneCount: report.cloneCount, issues: report.issues.length }),
  autoFixed: (lang: Lang, report: AutoFixReport) =>
    say(lang, templates.autoFixed, { fixedCount: report.fixedCount, remaining: report.remainingIssues.length }),
  imported: (lang: Lang, view: CloneView) => say(lang, templates.imported, { name: view.clone.name }),
  stoppedAll: (lang: Lang, result: StopAllResult) => say(lang, templates.stoppedAll, { stoppedCount: result.stoppedCount }),
  refreshed: (lang: Lang) => say(lang, templates.refreshed),
  rescanned: (lang: Lang, apps: InstalledApp[]) => say(lang, templates.rescanned, { count: apps.length }),
  groupLaunched: (lang: Lang, started: number, groupName: string) =>
    say(lang, templates.groupLaunched, { count: started, group: groupName }),
  settingsSaved: (lang: Lang) => say(lang, templates.settingsSaved),
};

// Kept profile data stays on disk, so only the shortcut and icons count as freed.
export function freedByDelete(measured: StorageBreakdown, deleteProfileData: boolean): number {
  return deleteProfileData ? measured.totalBytes : measured.shortcutBytes + measured.iconBytes;
}
