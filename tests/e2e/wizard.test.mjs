// The new-clone wizard against the real backend: a desktop program chosen
// through the file dialog, and a web app from a preset.

import assert from "node:assert/strict";
import path from "node:path";

import {
  card,
  dialogCalls,
  eventually,
  fakeApp,
  field,
  ipc,
  pageCase,
  queueDialogAnswers,
  screenshot,
  bannerAfter,
  storedClones,
} from "./harness.mjs";

pageCase("a desktop program chosen through the dialog becomes clones with cards", async ({ page, server }) => {
  await page.getByRole("button", { name: "Yeni Klon" }).click();
  const wizard = page.getByRole("dialog", { name: "Yeni İzole Klon Oluştur" });
  const create = wizard.getByRole("button", { name: /^Klonu Oluştur/ });
  assert.equal(await create.isDisabled(), true);

  await queueDialogAnswers(server, [fakeApp]);
  await wizard.getByRole("button", { name: "Gözat…" }).click();
  const programName = path.basename(fakeApp);
  const programField = field(wizard, "Uygulama Seç (.exe / ikili)");
  await eventually(async () => (await programField.inputValue()) === fakeApp, { what: "the chosen program in its field" });
  assert.equal(await field(wizard, "Klon Adı").inputValue(), `${programName} — 2`);
  assert.deepEqual(await dialogCalls(server), [
    {
      cmd: "plugin:dialog|open",
      args: { title: "Uygulama Seç (.exe / ikili)", directory: false, multiple: false, filters: [] },
    },
  ]);

  await field(wizard, "Klon Adı").fill("Work Editor");
  await field(wizard, "Rozet Metni").fill("WK");
  await wizard.getByRole("button", { name: "#10B981" }).click();
  await wizard.getByRole("button", { name: "×2" }).click();
  await create.waitFor();
  assert.equal(await create.innerText(), "Klonu Oluştur (×2)");
  await screenshot(page, "wizard-desktop-program");

  const shown = await bannerAfter(page, () => create.click());
  // A batch numbers the names and the badges.
  const stored = await storedClones(server);
  assert.deepEqual(
    stored.map((clone) => [clone.name, clone.iconStyle.badgeText]),
    [
      ["Work Editor #1", "WK1"],
      ["Work Editor #2", "WK2"],
    ],
  );
  assert.deepEqual(shown, {
    status: "success",
    title: "Yeni Klon",
    step: "✓ 2 izole klon oluşturuldu: Work Editor #1, Work Editor #2",
  });
  for (const clone of stored) {
    assert.equal(clone.kind, "appInstance");
    assert.equal(clone.sourceAppPath, fakeApp);
    assert.equal(clone.sourceAppName, programName);
    assert.equal(clone.iconStyle.badgeColorHex, "#10B981");
    await card(page, clone.name).getByText("Hazır").waitFor();
  }
  await page.getByRole("heading", { name: "Tüm Klonlar (2)" }).waitFor();
  // The first clone made is the one the inspector shows.
  assert.equal(await field(page.locator(".inspector"), "Klon Adı").inputValue(), stored[0].name);
  await page.locator(".inspector").getByText(`Kaynak Uygulama: ${programName}`).waitFor();
  await screenshot(page, "main-screen-with-clones");
});

pageCase("a web app from a preset gets its address, badge and colour", async ({ page, server }) => {
  const presets = await ipc(server, "get_web_presets");
  const preset = presets[1] ?? presets[0];
  assert.ok(preset, "the backend offers web presets");

  await page.getByRole("button", { name: "Yeni Klon" }).click();
  const wizard = page.getByRole("dialog", { name: "Yeni İzole Klon Oluştur" });
  await wizard.getByRole("button", { name: "İzole Web Uygulaması" }).click();
  await wizard.locator(".preset-chip", { hasText: preset.name }).first().click();
  assert.equal(await field(wizard, "Web Adresi (URL)").inputValue(), preset.url);
  assert.equal(await field(wizard, "Klon Adı").inputValue(), `${preset.name} — 2`);
  assert.equal(await field(wizard, "Rozet Metni").inputValue(), preset.defaultBadge);
  await screenshot(page, "wizard-web-app");
  const created = await bannerAfter(page, () => wizard.getByRole("button", { name: "Klonu Oluştur" }).click());

  const name = `${preset.name} — 2`;
  assert.deepEqual(created, { status: "success", title: "Yeni Klon", step: `✓ 1 izole klon oluşturuldu: ${name}` });
  await card(page, name).locator(".pill", { hasText: "Web App" }).waitFor();
  const webBadge = page.locator(".nav-item", { hasText: "İzole Web Apps" }).locator(".nav-badge");
  assert.equal(await webBadge.innerText(), "1");

  const [clone] = await storedClones(server);
  assert.equal(clone.kind, "webApp");
  assert.equal(clone.name, name);
  assert.equal(clone.webUrl, preset.url);
  assert.equal(clone.iconStyle.badgeText, preset.defaultBadge);
  assert.equal(clone.iconStyle.badgeColorHex, preset.colorHex);
  assert.equal(clone.iconStyle.badgeStyle, "topRightTag");
  await page.locator(".inspector").getByText(preset.url, { exact: true }).first().waitFor();
});
