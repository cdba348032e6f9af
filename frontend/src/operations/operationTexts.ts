// The banner texts of every operation, in both languages. Success texts carry
// {placeholders} that the builders in successTexts.ts fill.

import type { Lang } from "../texts/translate";

export interface Bilingual {
  en: string;
  tr: string;
}

export function inLanguage(text: Bilingual, lang: Lang): string {
  return lang === "en" ? text.en : text.tr;
}

export const runningTexts = {
  create: {
    en: "Creating isolated profile, badged PNG/ICO icons, and OS shortcut…",
    tr: "İzole profil, rozetli PNG/ICO simgeler ve kısayol oluşturuluyor…",
  },
  launch: {
    en: "Launching with isolated Virtual HOME / APPDATA & keyring…",
    tr: "İzole Sanal HOME / APPDATA ve anahtar deposu ile başlatılıyor…",
  },
  stop: { en: "Stopping clone process tree…", tr: "Klon işlemi durduruluyor…" },
  pin: { en: "Pinning to Dock / Taskbar…", tr: "Görev Çubuğu / Dock'a sabitleniyor…" },
  unpin: { en: "Unpinning from Dock / Taskbar…", tr: "Görev Çubuğu / Dock sabitlemesi kaldırılıyor…" },
  cleanCache: {
    en: "Cleaning disposable caches (preserving logins & cookies)…",
    tr: "Geçici önbellekler temizleniyor (oturumlar ve çerezler korunur)…",
  },
  duplicate: {
    en: "Forking clone configuration & isolated profile…",
    tr: "Klon yapılandırması ve izole profil çoğaltılıyor…",
  },
  saveRebuild: {
    en: "Regenerating PNG/ICO icons & updating OS shortcut…",
    tr: "PNG/ICO simgeler yeniden çiziliyor ve kısayol güncelleniyor…",
  },
  resetProfile: {
    en: "Resetting profile data and rebuilding shortcut…",
    tr: "Profil verisi sıfırlanıyor ve kısayol yenileniyor…",
  },
  forkWithData: {
    en: "Safely forking isolated profile data without following symlinks…",
    tr: "İzole profil verileri (sembolik bağsız) güvenle çoğaltılıyor…",
  },
  export: {
    en: "Creating symlink-free .mirrovane.zip archive…",
    tr: "Sembolik bağsız taşınabilir .mirrovane.zip arşivi oluşturuluyor…",
  },
  delete: {
    en: "Stopping instance, unpinning shortcut & removing files…",
    tr: "Oturum durduruluyor, kısayol ve dosyalar kaldırılıyor…",
  },
  doctor: {
    en: "Auditing executables, shortcuts, badged icons, profiles & proxies…",
    tr: "Uygulama yolları, kısayollar, simgeler, profiller ve proxy ayarları denetleniyor…",
  },
  autoFix: {
    en: "Rebuilding missing icons and broken shortcuts…",
    tr: "Eksik simgeler ve kısayollar otomatik onarılıyor…",
  },
  import: {
    en: "Validating Zip-Slip safety & restoring profile…",
    tr: "Zip-Slip güvenlik denetimi yapılıyor ve profil geri yükleniyor…",
  },
  stopAll: { en: "Stopping all running clone sessions…", tr: "Çalışan tüm klon oturumları durduruluyor…" },
  refresh: { en: "Measuring live PIDs, RAM & disk usage…", tr: "Canlı PID, RAM ve disk kullanımı güncelleniyor…" },
  rescan: { en: "Scanning installed desktop applications…", tr: "Kurulu masaüstü uygulamaları taranıyor…" },
  launchGroup: { en: "Launching all clones in workspace group…", tr: "Çalışma grubundaki klonlar başlatılıyor…" },
  saveSettings: { en: "Saving settings…", tr: "Ayarlar kaydediliyor…" },
} satisfies Record<string, Bilingual>;

export const successTemplates = {
  created: { en: "✓ Created {count} isolated clone(s): {names}", tr: "✓ {count} izole klon oluşturuldu: {names}" },
  launched: { en: "✓ Launched (PID {pid})", tr: "✓ İzole profil ile başlatıldı (PID {pid})" },
  stopped: { en: "✓ Clone stopped cleanly.", tr: "✓ Klon başarıyla durduruldu." },
  alreadyStopped: { en: "✓ Already stopped.", tr: "✓ Klon zaten çalışmıyordu." },
  pinned: { en: "✓ Pinned to Dock / Taskbar.", tr: "✓ Görev Çubuğu / Dock'a sabitlendi." },
  unpinned: { en: "✓ Unpinned from Dock / Taskbar.", tr: "✓ Görev Çubuğu / Dock'tan kaldırıldı." },
  cacheCleaned: {
    en: "✓ Freed {freed} ({files} files, logins preserved)",
    tr: "✓ {freed} boşaltıldı ({files} dosya, oturumlar korundu)",
  },
  duplicated: { en: "✓ Created duplicate '{name}'", tr: "✓ '{name}' kopyası oluşturuldu" },
  saved: { en: "✓ Saved & shortcut rebuilt.", tr: "✓ Kaydedildi ve kısayol yenilendi." },
  profileReset: { en: "✓ Profile reset & shortcut rebuilt.", tr: "✓ Profil verisi sıfırlandı ve kısayol yenilendi." },
  forked: { en: "✓ Forked '{name}' with profile data.", tr: "✓ '{name}' profil verileriyle çoğaltıldı." },
  exported: { en: "✓ Exported backup ({size})", tr: "✓ Yedek dışa aktarıldı ({size})" },
  deleted: { en: "✓ Deleted ({freed} freed)", tr: "✓ Silindi ({freed} alan boşaltıldı)" },
  doctorHealthy: {
    en: "✓ Healthy — {cloneCount} clones checked, 0 issues found.",
    tr: "✓ Sağlıklı — {cloneCount} klon denetlendi, 0 sorun bulundu.",
  },
  doctorIssues: {
    en: "Found {issues} issue(s) across {cloneCount} clone(s).",
    tr: "{cloneCount} klonda {issues} sorun bulundu.",
  },
  autoFixed: {
    en: "✓ Fixed {fixedCount} clone(s), {remaining} issue(s) remaining.",
    tr: "✓ {fixedCount} klon onarıldı, kalan sorun: {remaining}.",
  },
  imported: { en: "✓ Restored clone '{name}'", tr: "✓ '{name}' klonu geri yüklendi" },
  stoppedAll: { en: "✓ Stopped {stoppedCount} running clone(s).", tr: "✓ {stoppedCount} çalışan klon durduruldu." },
  refreshed: { en: "✓ Live status updated.", tr: "✓ Canlı durum güncellendi." },
  rescanned: {
    en: "✓ Found {count} installed desktop applications.",
    tr: "✓ {count} kurulu masaüstü uygulaması bulundu.",
  },
  groupLaunched: {
    en: "✓ Launched {count} clone(s) from '{group}'.",
    tr: "✓ '{group}' grubundan {count} klon başlatıldı.",
  },
  settingsSaved: { en: "✓ Settings saved.", tr: "✓ Ayarlar kaydedildi." },
} satisfies Record<string, Bilingual>;

// One pass over the template, so a name that itself looks like a
// placeholder ("{count}") is inserted as it is and never substituted again.
export function fillPlaceholders(template: string, values: Record<string, string | number>): string {
  return template.replace(/\{(\w+)\}/g, (whole, key: string) =>
    Object.hasOwn(values, key) ? String(values[key]) : whole,
  );
}
