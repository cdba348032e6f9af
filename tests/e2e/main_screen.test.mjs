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
  field,
  pageCase,
  reportedFakeAppPid,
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

// Whether the focused control shows a ring: its own outline, its own box
// shadow (text fields), or the search box's around its field.
function focusRingOf() {
  const active = document.activeElement;
  if (!active || active === document.body) return null;
  const shows = (element) => {
    const style = getComputedStyle(element);
    return (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none";
  };
  const ringed = shows(active) || (active.closest(".search-box") !== null && shows(active.closest(".search-box")));
  const name = `${active.tagName.toLowerCase()}.${active.className} ${active.getAttribute("aria-label") ?? active.textContent?.trim().slice(0, 30) ?? ""}`;
  return { ringed, name, card: active.classList.contains("clone-card"), inDialog: active.closest("[role=dialog]") !== null };
}

pageCase("the keyboard reaches every control and the cards, each with a visible ring, and stays inside dialogs", async ({ page, server }) => {
  await createDesktopClone(server, "Keyboard One");
  await createDesktopClone(server, "Keyboard Two");
  await reloadPage(page);
  await card(page, "Keyboard Two").waitFor();

  const reached = [];
  for (let step = 0; step < 70; step += 1) {
    await page.keyboard.press("Tab");
    const focus = await page.evaluate(focusRingOf);
    if (focus) reached.push(focus);
  }
  assert.deepEqual(reached.filter((focus) => !focus.ringed).map((focus) => focus.name), []);
  assert.ok(reached.some((focus) => focus.name.startsWith("input. ") || focus.name.includes("Klon veya")), "the search field is reached");
  assert.deepEqual(reached.filter((focus) => focus.card).map((focus) => focus.name.split(" ").at(-1)).slice(0, 2), ["One", "Two"]);

  // Enter on a focused card selects it.
  const second = card(page, "Keyboard Two");
  await second.focus();
  await screenshot(page, "keyboard-focused-card");
  await page.keyboard.press("Enter");
  await page.locator(".clone-card.selected", { hasText: "Keyboard Two" }).waitFor();
  assert.equal(await field(page.locator(".inspector"), "Klon Adı").inputValue(), "Keyboard Two");

  // A dialog holds the keyboard until it closes, then gives it back.
  const opener = page.getByTitle("Ayarlar");
  await opener.focus();
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name: "Mirrovane Ayarları" });
  await dialog.waitFor();
  for (let step = 0; step < 12; step += 1) {
    const focus = await page.evaluate(focusRingOf);
    assert.ok(focus?.inDialog, `step ${step}: focus on ${focus?.name} is outside the dialog`);
    assert.ok(focus.ringed, `step ${step}: ${focus.name} shows no ring`);
    await page.keyboard.press(step % 3 === 2 ? "Shift+Tab" : "Tab");
  }
  await dialog.getByRole("button", { name: "İptal" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("title")), "Ayarlar");
});

pageCase("the stats strip keeps its height when Stop All shows, at the window's smallest width", async ({ page, server, home }) => {
  await page.setViewportSize({ width: 960, height: 620 });
  await createDesktopClone(server, "Strip");
  await reloadPage(page);
  const strip = page.locator(".overview-strip");
  // The banner that an operation leaves moves everything below it; the
  // strip itself must not.
  const layout = async () => {
    const box = await strip.boundingBox();
    return { height: box.height, cardBelowStrip: (await card(page, "Strip").boundingBox()).y - (box.y + box.height) };
  };
  const idle = await layout();

  await bannerAfter(page, () => card(page, "Strip").getByRole("button", { name: "Başlat" }).click());
  await page.getByRole("button", { name: "Tümünü Durdur" }).waitFor();
  await screenshot(page, "strip-running-narrow");
  assert.deepEqual(await layout(), idle);
  assert.ok(reportedFakeAppPid(home) !== null);

  // The shield of an isolated clone keeps its distance from the text.
  const gap = await card(page, "Strip").evaluate((element) => {
    const text = Array.from(element.querySelectorAll(".clone-meta-row span")).find((span) => span.textContent === " HOME+Keyring" && span.children.length === 0);
    const shield = text.parentElement.querySelector("svg");
    // From the shield to the first letter after the blank.
    const range = document.createRange();
    range.setStart(text.firstChild, 1);
    range.setEnd(text.firstChild, 2);
    return { text: text.parentElement.textContent, gap: range.getBoundingClientRect().left - shield.getBoundingClientRect().right };
  });
  assert.equal(gap.text, " HOME+Keyring");
  assert.ok(gap.gap >= 2, `the shield touches the text (${gap.gap}px)`);
});
