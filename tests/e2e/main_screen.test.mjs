// The main screen against the real backend: what a fresh start shows, how a
// backend failure reaches the banner, and the switch of every label to English.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  banner,
  createDesktopClone,
  fakeApp,
  ipc,
  ipcEnvelope,
  card,
  pageCase,
  reloadPage,
  screenshot,
  bannerAfter,
  settledBanner,
} from "./harness.mjs";

pageCase("a fresh start shows the empty state in Turkish under the document's policy", async ({ page, server, documentResponse }) => {
  const headers = await documentResponse.allHeaders();
  assert.equal(headers["content-type"], "text/html");
  assert.match(headers["content-security-policy"], /script-src 'self' 'sha256-[A-Za-z0-9+/]+=*'/);

  const empty = page.locator(".empty-state");
  await empty.getByRole("heading", { name: "Henüz klonlanmış uygulama yok" }).waitFor();
  await empty.getByRole("button", { name: "İlk Klonu Oluştur" }).waitFor();
  await page.locator(".inspector").getByText("Düzenlemek için listeden bir klon seçin.").waitFor();

  const meta = await ipc(server, "get_app_meta");
  await page.locator(".version-pill").getByText(`v${meta.version} · ${meta.os.toUpperCase()}`).waitFor();
  const settings = await ipc(server, "get_settings_cmd");
  assert.notEqual(settings.defaultProfilesRoot, "");
  await page.locator(".sidebar-footer-label").getByText(settings.defaultProfilesRoot, { exact: true }).waitFor();

  assert.equal(await page.locator(".list-header h2").innerText(), "Tüm Klonlar (0)");
  const badges = await page.locator(".sidebar .nav-badge").allInnerTexts();
  assert.deepEqual(badges, ["0", "0", "0", "0", "0", "0"]);
  assert.equal(await banner(page).count(), 0);
  await screenshot(page, "main-screen-empty");

  // The empty state's button opens the wizard.
  await empty.getByRole("button", { name: "İlk Klonu Oluştur" }).click();
  await page.getByRole("dialog", { name: "Yeni İzole Klon Oluştur" }).waitFor();
});

pageCase(
  "a start-up request that fails shows the backend's text in the banner, not an empty list",
  async ({ page, server }) => {
    const failure = await ipcEnvelope(server, "list_clones_enriched");
    assert.equal(failure.ok, false);
    assert.notEqual(failure.error, "");
    const shown = await settledBanner(page);
    assert.deepEqual(shown, { status: "error", title: "Mirrovane", step: failure.error });
  },
  {
    // A folder where the clone list's file belongs: reading it fails for real.
    prepare: (home) => fs.mkdirSync(path.join(home.dataRoot, "clones.json"), { recursive: true }),
  },
);

pageCase("an operation's backend failure shows in the banner exactly as the backend wrote it", async ({ page, server, home }) => {
  // A clone whose program disappears after it was made.
  const program = path.join(home.root, "vanishing_app");
  fs.copyFileSync(fakeApp, program);
  fs.chmodSync(program, 0o755);
  const view = await createDesktopClone(server, "Vanished", program);
  fs.rmSync(program);
  await reloadPage(page);
  const shown = await bannerAfter(page, () => card(page, "Vanished").getByRole("button", { name: "Başlat" }).click());
  const failure = await ipcEnvelope(server, "launch_clone_cmd", { id: view.clone.id });
  assert.equal(failure.ok, false);
  assert.deepEqual(shown, { status: "error", title: "Vanished", step: failure.error });
  await card(page, "Vanished").getByText("Hazır").waitFor();

  // The bridge hands a rejection over unchanged, the shell's not-found text included.
  const rejected = await page.evaluate(() => window.__MIRROVANE_IPC__.invoke("no_such_command", {}).catch((text) => text));
  assert.equal(rejected, "Command no_such_command not found");
});

// Labels of the main screen with one clone selected, [Turkish, English].
const visibleLabels = [
  ["Uygulama Klonlayıcı · Çoklu Hesap & İzole Web Uygulamaları", "App Cloner · Multi-Account Isolation & Web App Studio"],
  ["İçe Aktar", "Import"],
  ["Yeni Klon", "New Clone"],
  ["ÇALIŞMA ALANI", "WORKSPACE"],
  ["Tüm Klonlar", "All Clones"],
  ["Uygulama Klonları", "App Clones"],
  ["İzole Web Apps", "Isolated Web Apps"],
  ["Çalışanlar", "Running"],
  ["Çalışan", "Running"],
  ["KEŞFET & BAŞLAT", "DISCOVER & LAUNCH"],
  ["Kurulu Uygulamalar", "Installed Apps"],
  ["Çalışma Grupları", "Workspace Groups"],
  ["Profil Klasörü", "Profile Folder"],
  ["Toplam RAM", "Total RAM"],
  ["Toplam Disk", "Total Disk"],
  ["Durumu Yenile", "Refresh Status"],
  ["Hazır", "Ready"],
  ["Başlat", "Launch"],
  // The main shortcut exists, which counts as pinned.
  ["Sabitlendi", "Pinned"],
  ["Görünüm", "Appearance"],
  ["Proxy & Ağ", "Proxy & Net"],
  ["Gelişmiş", "Advanced"],
  ["Klon Adı", "Clone Name"],
  ["Kaynak Uygulama", "Source Application"],
  ["Özel Simge Görseli", "Custom Icon Image"],
  ["Gözat…", "Browse…"],
  ["Rozet Stili", "Badge Style"],
  ["Rozet Metni", "Badge Label"],
  ["Rozet Rengi", "Badge Color"],
  ["Simge çevresinde renkli halka çiz", "Draw colored ring around icon"],
  ["Pencere Teması", "Window Theme"],
  ["Hesap Notu", "Account Notes"],
  ["Kaydet ve Kısayolu Yenile", "Save & Rebuild Shortcut"],
];

// Labels that sit in attributes: [selector, attribute, Turkish, English].
const attributeLabels = [
  [".search-box input", "placeholder", "Klon veya kurulu uygulama ara…", "Search clones or installed apps…"],
  [".titlebar-actions .btn-icon", "title", "Ayarlar", "Settings"],
  [".clone-card .action-row-left .btn:nth-child(2)", "title", "Görev Çubuğu / Dock", "Taskbar / Dock"],
  [".clone-card .action-row-right .btn:nth-child(1)", "title", "Önbelleği Temizle", "Clean Cache"],
  [".clone-card .action-row-right .btn:nth-child(2)", "title", "Çoğalt", "Duplicate"],
  [".clone-card .action-row-right .btn:nth-child(3)", "title", "Profil Klasörü", "Profile Folder"],
  [".clone-card .action-row-right .btn:nth-child(4)", "title", "Sil", "Delete"],
  [".inspector textarea", "placeholder", "Örn. Şirket hesabı, faturalama ortamı, müşteri projesi…", "e.g. Company workspace, billing account, staging env…"],
];

const sortChoices = [
  ["Favoriler & Ad", "Favorites & Name"],
  ["Çalışanlar Önce", "Running First"],
  ["Son Açılan", "Recently Used"],
  ["Disk Boyutu", "Disk Size"],
];

async function shownLabels(page, column) {
  const text = await page.locator("body").innerText();
  const attributes = [];
  for (const [selector, attribute] of attributeLabels) attributes.push(await page.locator(selector).first().getAttribute(attribute));
  return {
    missing: visibleLabels.map((row) => row[column]).filter((label) => !text.includes(label)),
    // Texts of the other language still on the screen (labels equal in both never count).
    leftOver: visibleLabels.filter((row) => row[0] !== row[1] && text.includes(row[1 - column])).map((row) => row[1 - column]),
    attributes,
    sorts: await page.locator(".list-header select option").allInnerTexts(),
  };
}

pageCase("saving English in the settings turns every label to English, and it stays after a restart", async ({ page, server }) => {
  await createDesktopClone(server, "Language Probe");
  await reloadPage(page);
  await card(page, "Language Probe").waitFor();

  const turkish = await shownLabels(page, 0);
  assert.deepEqual(turkish.missing, []);
  assert.deepEqual(turkish.attributes, attributeLabels.map((row) => row[2]));
  assert.deepEqual(turkish.sorts, sortChoices.map((row) => row[0]));

  await page.getByTitle("Ayarlar").click();
  const dialog = page.getByRole("dialog", { name: "Mirrovane Ayarları" });
  await dialog.locator("select").selectOption("en");
  const saved = await bannerAfter(page, () => dialog.getByRole("button", { name: "Ayarları Kaydet" }).click());
  assert.deepEqual(saved, { status: "success", title: "Mirrovane Ayarları", step: "✓ Ayarlar kaydedildi." });

  const expectEnglish = async () => {
    await page.getByRole("heading", { name: "All Clones (1)" }).waitFor();
    const english = await shownLabels(page, 1);
    assert.deepEqual(english.missing, []);
    assert.deepEqual(english.leftOver, []);
    assert.deepEqual(english.attributes, attributeLabels.map((row) => row[3]));
    assert.deepEqual(english.sorts, sortChoices.map((row) => row[1]));
  };
  await expectEnglish();
  assert.equal((await ipc(server, "get_settings_cmd")).language, "en");

  await page.getByTitle("Settings").click();
  const englishDialog = page.getByRole("dialog", { name: "Mirrovane Settings" });
  await englishDialog.getByText("Interface Language").waitFor();
  await englishDialog.getByRole("button", { name: "Cancel" }).click();
  await englishDialog.waitFor({ state: "detached" });

  await reloadPage(page);
  await expectEnglish();
  await screenshot(page, "main-screen-english");
});
