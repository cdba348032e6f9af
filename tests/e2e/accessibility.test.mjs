// What assistive technology and the keyboard get from the page: every
// screen swept by axe-core, the names the controls are announced by, where
// focus goes after an operation, and a banner that stays in view.

import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import {
  bannerAfter,
  card,
  createDesktopClone,
  dismissBanner,
  ipc,
  pageCase,
  queueDialogAnswers,
  fakeApp,
  reloadPage,
  screenshotFolder,
  settledBanner,
  eventually,
  field,
} from "./harness.mjs";

const requireFromPage = createRequire(new URL("../../frontend/package.json", import.meta.url));
const axeSource = fs.readFileSync(requireFromPage.resolve("axe-core/axe.min.js"), "utf8");

// The findings of an axe run over `scope`, of every impact, as "rule: target"
// lines. Colour contrast is left out: the colours are given.
async function axeFindings(page, scope = "body") {
  // Evaluated through the browser's debugging protocol: the page's own policy
  // admits no inline script.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async (context) => {
    const result = await window.axe.run(context, { resultTypes: ["violations"] });
    return result.violations.map((violation) => ({
      id: violation.id,
      impact: violation.impact,
      targets: violation.nodes.map((node) => node.target.join(" ")),
    }));
  }, scope);
  return violations
    .filter((violation) => violation.id !== "color-contrast")
    .flatMap((violation) => violation.targets.map((target) => `${violation.id}: ${target}`));
}

pageCase("axe finds no fault on the main screen, the inspector's tabs, the launch command and the dialogs", async ({ page, server }) => {
  await createDesktopClone(server, "Work Mail");
  await createDesktopClone(server, "Chat");
  await ipc(server, "save_group_cmd", {
    group: {
      id: "0b5e7a9c-1d2e-4f30-8a41-5b6c7d8e9f00",
      name: "Morning",
      colorHex: "#3B82F6",
      cloneIds: [],
      launchDelayMs: 400,
      createdAt: "2024-01-01T00:00:00Z",
    },
  });
  await reloadPage(page);
  assert.deepEqual(await axeFindings(page), [], "main screen");

  await card(page, "Work Mail").click();
  const inspector = page.locator(".inspector");
  for (const tab of ["Görünüm", "Proxy & Ağ", "Gelişmiş"]) {
    await inspector.getByRole("tab", { name: tab }).click();
    assert.equal(await inspector.getByRole("tab", { name: tab }).getAttribute("aria-selected"), "true");
    await inspector.getByRole("tabpanel", { name: tab }).waitFor();
    assert.deepEqual(await axeFindings(page), [], `inspector ${tab}`);
  }
  await openLaunchCommand(page);
  assert.deepEqual(await axeFindings(page), [], "launch command");

  await page.locator(".nav-item", { hasText: "Çalışma Grupları" }).click();
  assert.deepEqual(await axeFindings(page), [], "groups");
  await page.locator(".nav-item", { hasText: "Kurulu Uygulamalar" }).click();
  assert.deepEqual(await axeFindings(page), [], "installed apps");

  await page.getByRole("button", { name: "Yeni Klon" }).click();
  const wizard = page.getByRole("dialog", { name: "Yeni İzole Klon Oluştur" });
  assert.deepEqual(await axeFindings(page, ".modal-card"), [], "wizard, desktop");
  await wizard.getByRole("button", { name: "İzole Web Uygulaması" }).click();
  assert.deepEqual(await axeFindings(page, ".modal-card"), [], "wizard, web");
  await wizard.getByRole("button", { name: "İptal" }).click();

  await page.getByTitle("Ayarlar").click();
  await page.getByRole("dialog", { name: "Mirrovane Ayarları" }).waitFor();
  assert.deepEqual(await axeFindings(page, ".modal-card"), [], "settings");

  // In English, the main screen and the launch command once more.
  const settings = await ipc(server, "get_settings_cmd");
  await ipc(server, "save_settings_cmd", { settings: { ...settings, language: "en" } });
  await reloadPage(page);
  assert.deepEqual(await axeFindings(page), [], "main screen, English");
  await card(page, "Work Mail").click();
  await page.locator(".inspector").getByRole("tab", { name: "Advanced" }).click();
  await openLaunchCommand(page, "Isolated Launch Command Preview (Secrets Redacted)");
  assert.deepEqual(await axeFindings(page), [], "launch command, English");
});

// Opens the launch-command preview of the inspector's advanced tab and
// waits for the backend's command in it.
async function openLaunchCommand(page, title = "İzole Başlatma Komutu Önizlemesi (Gizli değerler maskeli)") {
  const inspector = page.locator(".inspector");
  const toggle = inspector.getByRole("button", { name: title });
  assert.equal(await toggle.getAttribute("aria-expanded"), "false");
  await toggle.click();
  assert.equal(await toggle.getAttribute("aria-expanded"), "true");
  const preview = inspector.getByRole("region", { name: title });
  await eventually(async () => (await preview.innerText()) !== "…", { what: "the launch command" });
  assert.equal(await toggle.getAttribute("aria-controls"), await preview.getAttribute("id"));
  return preview;
}

// The names a screen reader reads, by role: the visible label, never the
// value or the placeholder.
pageCase("each control is announced by its visible label and each state is said, not only coloured", async ({ page, server }) => {
  await createDesktopClone(server, "Work Mail");
  await reloadPage(page);
  await card(page, "Work Mail").click();
  const inspector = page.locator(".inspector");
  for (const [role, name] of [
    ["textbox", "Klon Adı"],
    ["combobox", "Rozet Stili"],
    ["textbox", "Rozet Metni"],
    ["combobox", "Pencere Teması"],
    ["textbox", "Hesap Notu"],
  ]) {
    await inspector.getByRole(role, { name, exact: true }).waitFor();
  }
  assert.equal(await inspector.getByRole("group", { name: "Rozet Rengi" }).getByRole("button", { pressed: true }).count(), 1);
  await inspector.getByRole("tab", { name: "Proxy & Ağ" }).click();
  for (const [role, name] of [
    ["combobox", "Protokol"],
    ["textbox", "Port"],
    ["textbox", "Proxy Sunucusu"],
  ]) {
    await inspector.getByRole(role, { name, exact: true }).waitFor();
  }

  await page.getByRole("combobox", { name: "Sıralama" }).waitFor();
  const active = page.locator(".nav-item.active");
  assert.equal(await active.getAttribute("aria-current"), "page");
  assert.equal(await page.locator(".nav-item[aria-current]").count(), 1);
  assert.equal(await card(page, "Work Mail").getByTitle("Favorite").getAttribute("aria-pressed"), "false");

  await page.getByRole("button", { name: "Yeni Klon" }).click();
  const wizard = page.getByRole("dialog", { name: "Yeni İzole Klon Oluştur" });
  await wizard.getByRole("textbox", { name: "Uygulama Seç (.exe / ikili)" }).waitFor();
  await wizard.getByRole("textbox", { name: "Klon Adı" }).waitFor();
  assert.equal(await wizard.getByRole("button", { name: "Masaüstü Uygulaması" }).getAttribute("aria-pressed"), "true");
  assert.equal(await wizard.getByRole("button", { name: "×1" }).getAttribute("aria-pressed"), "true");
  assert.equal(await wizard.getByRole("button", { name: "×2" }).getAttribute("aria-pressed"), "false");
  await wizard.getByRole("button", { name: "İptal" }).click();

  await page.getByTitle("Ayarlar").click();
  const settings = page.getByRole("dialog", { name: "Mirrovane Ayarları" });
  await settings.getByRole("combobox", { name: "Arayüz Dili" }).waitFor();
  await settings.getByRole("textbox", { name: "Varsayılan Profil Kök Klasörü" }).waitFor();
});

pageCase("the inspector's tabs are one Tab stop that arrows, Home and End move through, and Tab reaches the launch command", async ({ page, server }) => {
  await createDesktopClone(server, "Tabbed");
  await reloadPage(page);
  const inspector = page.locator(".inspector");
  const focusedTab = () =>
    page.evaluate(() => (document.activeElement?.getAttribute("role") === "tab" ? document.activeElement.textContent : null));
  const tabStops = () => inspector.locator('[role="tab"][tabindex="0"]').allInnerTexts();

  await inspector.getByRole("tab", { name: "Görünüm" }).focus();
  assert.deepEqual(await tabStops(), ["Görünüm"]);
  for (const [key, reached] of [
    ["ArrowRight", "Proxy & Ağ"],
    ["ArrowRight", "Gelişmiş"],
    ["ArrowRight", "Görünüm"],
    ["ArrowLeft", "Gelişmiş"],
    ["Home", "Görünüm"],
    ["End", "Gelişmiş"],
  ]) {
    await page.keyboard.press(key);
    assert.equal(await focusedTab(), reached, `${key} moves to ${reached}`);
    assert.equal(await inspector.getByRole("tab", { name: reached }).getAttribute("aria-selected"), "true");
    await inspector.getByRole("tabpanel", { name: reached }).waitFor();
    assert.deepEqual(await tabStops(), [reached]);
  }
  // One stop: Tab and Shift+Tab leave the list at once.
  await page.keyboard.press("Tab");
  assert.equal(await focusedTab(), null, "Tab goes into the panel");
  assert.equal(await page.evaluate(() => document.activeElement.closest('[role="tabpanel"]') !== null), true);
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focusedTab(), "Gelişmiş");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focusedTab(), null, "Shift+Tab leaves the list");

  const preview = await openLaunchCommand(page);
  await inspector.getByRole("button", { name: "İzole Başlatma Komutu Önizlemesi (Gizli değerler maskeli)" }).focus();
  await page.keyboard.press("Tab");
  assert.equal(await isFocused(preview), true, "Tab reaches the launch command");
  assert.notEqual(await preview.evaluate((element) => getComputedStyle(element).outlineStyle), "none");
});

const focusedCardName = (page) =>
  page.evaluate(() => document.activeElement?.closest(".clone-card")?.querySelector(".clone-name")?.textContent ?? null);

// True when the element is inside the visible part of the scrolling pane.
const inPaneView = (locator) =>
  locator.evaluate((element) => {
    const pane = element.closest(".center-pane").getBoundingClientRect();
    const box = element.getBoundingClientRect();
    return box.top >= pane.top && box.bottom <= pane.bottom;
  });

pageCase("after a creation or a delete, focus is on the card that follows, in view", async ({ page, server }) => {
  for (let index = 1; index <= 12; index += 1) await createDesktopClone(server, `Clone ${String(index).padStart(2, "0")}`);
  await reloadPage(page);

  // A creation: focus on the new card, scrolled into view at the list's end.
  await page.getByRole("button", { name: "Yeni Klon" }).click();
  const wizard = page.getByRole("dialog", { name: "Yeni İzole Klon Oluştur" });
  await queueDialogAnswers(server, [fakeApp]);
  await wizard.getByRole("button", { name: "Gözat…" }).click();
  // The chosen program fills the name; typing before it would be typed into that.
  const nameField = wizard.getByRole("textbox", { name: "Klon Adı" });
  await eventually(async () => (await nameField.inputValue()) === `${path.basename(fakeApp)} — 2`, { what: "the name from the program" });
  await nameField.fill("Zz Newest");
  const created = await bannerAfter(page, () => wizard.getByRole("button", { name: /^Klonu Oluştur/ }).click());
  assert.equal(created.status, "success");
  await page.waitForFunction(() => document.activeElement?.classList.contains("clone-card"));
  assert.equal(await focusedCardName(page), "Zz Newest");
  assert.ok(await inPaneView(card(page, "Zz Newest")), "the new card is in view");

  const remove = async (name) => {
    await dismissBanner(page);
    await card(page, name).getByTitle("Sil").click();
    const deleted = await bannerAfter(page, () =>
      page.getByRole("dialog", { name: "Klonu Kalıcı Olarak Sil" }).getByRole("button", { name: "Kalıcı Olarak Sil" }).click(),
    );
    assert.equal(deleted.status, "success");
    await card(page, name).waitFor({ state: "detached" });
  };
  // The next card, then at the end of the list the one before.
  await remove("Clone 05");
  await page.waitForFunction(() => document.activeElement?.classList.contains("clone-card"));
  assert.equal(await focusedCardName(page), "Clone 06");
  await remove("Zz Newest");
  await page.waitForFunction(() => document.activeElement?.classList.contains("clone-card"));
  assert.equal(await focusedCardName(page), "Clone 12");
  assert.ok(await inPaneView(card(page, "Clone 12")), "the focused card is in view");
});

pageCase(
  "a clone made through an installed app's customize button gets the focus on its card",
  async ({ page, server }) => {
    for (let index = 1; index <= 12; index += 1) await createDesktopClone(server, `Clone ${String(index).padStart(2, "0")}`);
    await reloadPage(page);
    await page.locator(".nav-item", { hasText: "Kurulu Uygulamalar" }).click();
    const row = page.locator(".app-catalog-row", { hasText: "Zz Fake Editor" });
    await row.getByRole("button", { name: "Özelleştir" }).click();
    const wizard = page.getByRole("dialog", { name: "Yeni İzole Klon Oluştur" });
    const name = await wizard.getByRole("textbox", { name: "Klon Adı" }).inputValue();
    const created = await bannerAfter(page, () => wizard.getByRole("button", { name: /^Klonu Oluştur/ }).click());
    assert.equal(created.status, "success");
    await page.waitForFunction(() => document.activeElement?.classList.contains("clone-card"));
    assert.equal(await focusedCardName(page), name);
    assert.ok(await inPaneView(card(page, name)), "the new card is in view");
  },
  {
    // One installed program, from the case's own menu folder.
    prepare: (home) =>
      fs.writeFileSync(
        path.join(home.dataDirs, "applications", "zz-fake-editor.desktop"),
        `[Desktop Entry]\nType=Application\nName=Zz Fake Editor\nExec=${fakeApp}\n`,
      ),
  },
);

pageCase("after the last card or a group goes, focus is on the empty state's button or the next group", async ({ page, server }) => {
  await createDesktopClone(server, "Only One");
  for (const [id, name] of [
    ["0b5e7a9c-1d2e-4f30-8a41-5b6c7d8e9f01", "First Group"],
    ["0b5e7a9c-1d2e-4f30-8a41-5b6c7d8e9f02", "Second Group"],
  ]) {
    await ipc(server, "save_group_cmd", {
      group: { id, name, colorHex: "#3B82F6", cloneIds: [], launchDelayMs: 400, createdAt: "2024-01-01T00:00:00Z" },
    });
  }
  await reloadPage(page);
  await card(page, "Only One").getByTitle("Sil").click();
  await bannerAfter(page, () =>
    page.getByRole("dialog", { name: "Klonu Kalıcı Olarak Sil" }).getByRole("button", { name: "Kalıcı Olarak Sil" }).click(),
  );
  const emptyButton = page.locator(".empty-state").getByRole("button", { name: "İlk Klonu Oluştur" });
  await page.waitForFunction(() => document.activeElement?.closest(".empty-state") !== null);
  assert.equal(await emptyButton.evaluate((element) => element === document.activeElement), true);

  await page.locator(".nav-item", { hasText: "Çalışma Grupları" }).click();
  const screen = page.locator(".center-pane");
  const focusedGroup = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? null);
  await screen.getByRole("group", { name: "First Group" }).getByRole("button", { name: "Sil" }).click();
  await page.waitForFunction(() => document.activeElement?.hasAttribute("data-group-id"));
  assert.equal(await focusedGroup(), "Second Group");
  await screen.getByRole("group", { name: "Second Group" }).getByRole("button", { name: "Sil" }).click();
  await page.waitForFunction(() => document.activeElement?.hasAttribute("data-new-group-name"));
  assert.equal(await focusedGroup(), "Grup adı (ör. Sabah İş Akışı)");
});

// Starts the operation of `control` from the keyboard, on a page without a
// banner, and returns once its banner has settled.
async function operateByKeyboard(page, control) {
  await dismissBanner(page);
  await control.focus();
  await page.keyboard.press("Enter");
  return settledBanner(page);
}

const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);

async function focusSettlesOn(page, locator, what) {
  await eventually(() => isFocused(locator), { timeout: 10_000, what: `focus on ${what}` });
}

pageCase("after each operation on a card, focus stays on its control, in view, whatever the list did with the card", async ({ page, server }) => {
  for (let index = 1; index <= 12; index += 1) await createDesktopClone(server, `Clone ${String(index).padStart(2, "0")}`);
  await reloadPage(page);
  const sort = page.getByRole("combobox", { name: "Sıralama" });
  const pane = page.locator(".center-pane");
  // [operation, sort order, clone, the control that starts it, the control that has focus afterwards]
  const rows = [
    // Running first: the launched card moves from the end to the top.
    ["launch", "running", "Clone 12", { role: "button", name: "Başlat" }, { role: "button", name: "Durdur" }],
    ["stop", "running", "Clone 12", { role: "button", name: "Durdur" }, { role: "button", name: "Başlat" }],
    ["pin", "favorites", "Clone 03", { title: "Görev Çubuğu / Dock" }, { title: "Görev Çubuğu / Dock" }],
    ["clean cache", "favorites", "Clone 03", { title: "Önbelleği Temizle" }, { title: "Önbelleği Temizle" }],
    ["duplicate", "favorites", "Clone 04", { title: "Çoğalt" }, { title: "Çoğalt" }],
    // Favourites first: the marked card moves to the top, and back once unmarked.
    ["favourite", "favorites", "Clone 11", { title: "Favorite" }, { title: "Favorite" }],
    ["unfavourite", "favorites", "Clone 11", { title: "Favorite" }, { title: "Favorite" }],
  ];
  const control = (name, spec) =>
    spec.role ? card(page, name).getByRole(spec.role, { name: spec.name, exact: true }) : card(page, name).getByTitle(spec.title, { exact: true });
  for (const [operation, order, name, start, after] of rows) {
    await sort.selectOption(order);
    await control(name, start).scrollIntoViewIfNeeded();
    if (operation.endsWith("favourite")) {
      // No banner: the mark is saved quietly.
      const marked = operation === "favourite";
      const star = control(name, start);
      await star.focus();
      await page.keyboard.press("Enter");
      await eventually(async () => (await star.getAttribute("aria-pressed")) === String(marked), { what: "the favourite mark" });
      await eventually(async () => ((await page.locator(".clone-card").first().getAttribute("aria-label")) === name) === marked, {
        what: "the card's place",
      });
    } else {
      await operateByKeyboard(page, control(name, start));
    }
    await focusSettlesOn(page, control(name, after), `${name}'s control after ${operation}`);
    assert.ok(await inPaneView(control(name, after)), `after ${operation}, the focused control is in view`);
  }
  assert.ok(await pane.evaluate((element) => element.scrollHeight > element.clientHeight), "the list scrolls");

  // Stop All goes with the last running clone; the strip's next control takes focus.
  await sort.selectOption("favorites");
  await operateByKeyboard(page, card(page, "Clone 01").getByRole("button", { name: "Başlat", exact: true }));
  for (const [operation, start, after] of [
    ["stop all", "Tümünü Durdur", "Durumu Yenile"],
    ["refresh", "Durumu Yenile", "Durumu Yenile"],
    ["doctor", "Doctor", "Doctor"],
  ]) {
    await operateByKeyboard(page, page.getByRole("button", { name: start, exact: true }));
    await focusSettlesOn(page, page.getByRole("button", { name: after, exact: true }), `${after} after ${operation}`);
  }

  // A card that leaves the list shown: in the running view, the next card.
  await operateByKeyboard(page, card(page, "Clone 05").getByRole("button", { name: "Başlat", exact: true }));
  await operateByKeyboard(page, card(page, "Clone 06").getByRole("button", { name: "Başlat", exact: true }));
  await page.locator(".nav-item", { hasText: "Çalışanlar" }).click();
  await operateByKeyboard(page, card(page, "Clone 05").getByRole("button", { name: "Durdur", exact: true }));
  await card(page, "Clone 05").waitFor({ state: "detached" });
  await page.waitForFunction(() => document.activeElement?.classList.contains("clone-card"));
  assert.equal(await focusedCardName(page), "Clone 06");
});

pageCase("after each operation of the inspector, focus stays on its control, and the keyboard goes on from there", async ({ page, server, home }) => {
  await createDesktopClone(server, "Inspected");
  await reloadPage(page);
  const inspector = page.locator(".inspector");
  const save = inspector.getByRole("button", { name: "Kaydet ve Kısayolu Yenile" });

  // A changed badge rebuilds the icon, and with it the whole inspector.
  await field(inspector, "Rozet Metni").fill("IN");
  const saved = await operateByKeyboard(page, save);
  assert.equal(saved.status, "success");
  await focusSettlesOn(page, save, "the save button");
  await page.keyboard.press("Shift+Tab");
  assert.ok(await isFocused(inspector.getByTitle("Sil")), "Shift+Tab goes on to the inspector's delete button");

  await inspector.getByRole("tab", { name: "Gelişmiş" }).click();
  const reset = inspector.getByRole("button", { name: "Profil Verisini Sıfırla" });
  await dismissBanner(page);
  await reset.focus();
  await page.keyboard.press("Enter");
  const question = page.getByRole("dialog", { name: "Profil Verisini Sıfırla" });
  // The question closes as it is confirmed, and its opener is out of use until the reset ends.
  assert.equal((await operateByKeyboard(page, question.getByRole("button", { name: "Profil Verisini Sıfırla" }))).status, "success");
  await focusSettlesOn(page, reset, "the reset button after the question");

  for (const name of ["Veriyle Çoğalt", "Yedeği Dışa Aktar (.zip)"]) {
    if (name.startsWith("Yedeği")) await queueDialogAnswers(server, [path.join(home.root, "backup.zip")]);
    const button = inspector.getByRole("button", { name });
    assert.equal((await operateByKeyboard(page, button)).status, "success", name);
    await focusSettlesOn(page, button, name);
  }
});

pageCase("after a new group, its launch and a scan, focus is on the group's row or stays on the button", async ({ page, server }) => {
  await createDesktopClone(server, "Grouped");
  await reloadPage(page);
  await page.locator(".nav-item", { hasText: "Çalışma Grupları" }).click();
  const screen = page.locator(".center-pane");
  await screen.getByPlaceholder("Grup adı (ör. Sabah İş Akışı)").fill("Evening");
  await screen.getByRole("button", { name: "Grouped" }).click();
  // The button goes out of use once its form is emptied: the new row stands in for it.
  const add = screen.getByRole("button", { name: "Yeni Grup" });
  await add.focus();
  await page.keyboard.press("Enter");
  const row = screen.getByRole("group", { name: "Evening" });
  await focusSettlesOn(page, row, "the new group's row");

  const launch = row.getByRole("button", { name: "Grubu Başlat" });
  assert.equal((await operateByKeyboard(page, launch)).status, "success");
  await focusSettlesOn(page, launch, "the group's launch button");

  await page.locator(".nav-item", { hasText: "Kurulu Uygulamalar" }).click();
  const scan = screen.getByRole("button", { name: "Uygulamaları Tara" });
  assert.equal((await operateByKeyboard(page, scan)).status, "success");
  await focusSettlesOn(page, scan, "the scan button");
});

pageCase("the banner stays in view while the pane is scrolled, an error as an alert", async ({ page, server, home }) => {
  for (let index = 1; index <= 14; index += 1) await createDesktopClone(server, `Clone ${String(index).padStart(2, "0")}`);
  // A clone whose program disappears after it was made: its launch fails.
  const program = path.join(home.root, "vanishing_app");
  fs.copyFileSync(fakeApp, program);
  fs.chmodSync(program, 0o755);
  await createDesktopClone(server, "Zz Missing", program);
  fs.rmSync(program);
  await reloadPage(page);
  const pane = page.locator(".center-pane");
  await pane.evaluate((element) => element.scrollTo(0, element.scrollHeight));
  assert.ok(await pane.evaluate((element) => element.scrollTop > 500), "the list scrolls");

  const shown = await bannerAfter(page, () => card(page, "Zz Missing").getByRole("button", { name: "Başlat" }).click());
  assert.equal(shown.status, "error");
  const alert = page.getByRole("alert");
  assert.equal(await alert.locator(".action-banner-step").innerText(), shown.step);
  assert.ok(await inPaneView(alert), "the error banner is in view");
  await page.screenshot({ path: path.join(screenshotFolder, "banner-over-scrolled-list.png") });
  assert.ok(await pane.evaluate((element) => element.scrollTop > 500), "the pane kept its place");
  // The banner is still the pane's first element.
  assert.equal(await pane.evaluate((element) => element.firstElementChild.classList.contains("action-banner")), true);

  const started = await bannerAfter(page, () => card(page, "Clone 14").getByRole("button", { name: "Başlat" }).click());
  assert.equal(started.status, "success");
  assert.ok(await inPaneView(page.getByRole("status")), "the success banner is in view");
});
