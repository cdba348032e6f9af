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
} from "./harness.mjs";

const requireFromPage = createRequire(new URL("../../frontend/package.json", import.meta.url));
const axeSource = fs.readFileSync(requireFromPage.resolve("axe-core/axe.min.js"), "utf8");

// The critical and serious findings of an axe run over `scope`, as
// "rule: target" lines. Colour contrast is left out: the colours are given.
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
    .filter((violation) => violation.id !== "color-contrast" && ["critical", "serious"].includes(violation.impact))
    .flatMap((violation) => violation.targets.map((target) => `${violation.id}: ${target}`));
}

pageCase("axe finds no critical or serious fault on the main screen, the inspector's tabs and the dialogs", async ({ page, server }) => {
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

});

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
  await wizard.getByRole("textbox", { name: "Klon Adı" }).fill("Zz Newest");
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
