// What a person does with a clone, against the real backend and a real
// process: launch and stop, the status poll, editing in the inspector, the
// reset question, duplication and deletion with the sizes the dialog shows.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  card,
  createDesktopClone,
  dismissBanner,
  eventually,
  field,
  formatBytes,
  ipc,
  isProcessAlive,
  pageCase,
  reloadPage,
  reportedFakeAppPid,
  screenshot,
  bannerAfter,
  storedClones,
} from "./harness.mjs";

const pollWaitMs = 20_000;

function writeProfileFile(clone, name, bytes) {
  fs.mkdirSync(clone.profileDirectoryPath, { recursive: true });
  const file = path.join(clone.profileDirectoryPath, name);
  fs.writeFileSync(file, Buffer.alloc(bytes, 7));
  return file;
}

pageCase("a launched clone shows its dot and process id, stops, and the poll notices an exit", async ({ page, server, home }) => {
  await createDesktopClone(server, "Runner");
  await reloadPage(page);
  const runner = card(page, "Runner");
  await runner.getByText("Hazır").waitFor();
  const launched = await bannerAfter(page, () => runner.getByRole("button", { name: "Başlat" }).click());
  const pid = await eventually(() => reportedFakeAppPid(home), { what: "the fake app's report" });
  assert.deepEqual(launched, { status: "success", title: "Runner", step: `✓ İzole profil ile başlatıldı (PID ${pid})` });
  assert.ok(isProcessAlive(pid));
  await runner.locator(".running-dot").waitFor();
  assert.match(await runner.locator(".status-live").innerText(), new RegExp(`^Çalışıyor · PID ${pid} · \\d`));
  const runningBadge = page.locator(".nav-item", { hasText: "Çalışanlar" }).locator(".nav-badge");
  assert.equal(await runningBadge.innerText(), "1");
  assert.match(await runningBadge.getAttribute("class"), /\brunning\b/);
  await page.getByRole("button", { name: "Tümünü Durdur" }).waitFor();
  const stopped = await bannerAfter(page, () => runner.getByRole("button", { name: "Durdur" }).click());
  assert.deepEqual(stopped, { status: "success", title: "Runner", step: "✓ Klon başarıyla durduruldu." });
  await runner.getByText("Hazır").waitFor();
  assert.equal(await runner.locator(".running-dot").count(), 0);
  await eventually(() => !isProcessAlive(pid), { what: `process ${pid} to end` });

  // Launched again, then ended behind the page's back: only the poll can tell.
  fs.rmSync(home.fakeAppReport);
  await bannerAfter(page, () => runner.getByRole("button", { name: "Başlat" }).click());
  const second = await eventually(() => reportedFakeAppPid(home), { what: "the second report" });
  await runner.locator(".running-dot").waitFor();
  process.kill(second, "SIGKILL");
  await runner.getByText("Hazır").waitFor({ timeout: pollWaitMs });
  assert.equal(await runner.locator(".running-dot").count(), 0);
});

pageCase("edits in the inspector are saved to the clone and shown on its card", async ({ page, server }) => {
  const { clone } = await createDesktopClone(server, "Editor");
  await reloadPage(page);
  const inspector = page.locator(".inspector");
  assert.equal(await field(inspector, "Klon Adı").inputValue(), "Editor");

  await field(inspector, "Klon Adı").fill("Editor Renamed");
  await field(inspector, "Rozet Metni").fill("ED");
  await field(inspector, "Rozet Stili").selectOption("cornerPill");
  await inspector.getByRole("button", { name: "#EC4899" }).click();
  await field(inspector, "Hesap Notu").fill("billing account");
  await screenshot(page, "inspector-appearance");

  await inspector.getByRole("tab", { name: "Gelişmiş" }).click();
  await field(inspector, "Özel CLI Argümanları (satır başına 1 adet)").fill("--first-flag\n\n--second=two words");
  await field(inspector, "Özel Ortam Değişkenleri (ANAHTAR=DEĞER)").fill("E2E_NAME=some value\nE2E_EMPTY=");
  await screenshot(page, "inspector-advanced");

  const saved = await bannerAfter(page, () => inspector.getByRole("button", { name: "Kaydet ve Kısayolu Yenile" }).click());
  assert.deepEqual(saved, {
    status: "success",
    title: "Editor Renamed",
    step: "✓ Kaydedildi ve kısayol yenilendi.",
  });
  const renamed = card(page, "Editor Renamed");
  await renamed.getByText("billing account").waitFor();
  assert.equal(await card(page, "Editor").count(), 0);

  const [stored] = await storedClones(server);
  assert.equal(stored.id, clone.id);
  assert.equal(stored.name, "Editor Renamed");
  assert.equal(stored.notes, "billing account");
  assert.deepEqual(
    [stored.iconStyle.badgeText, stored.iconStyle.badgeStyle, stored.iconStyle.badgeColorHex],
    ["ED", "cornerPill", "#EC4899"],
  );
  assert.deepEqual(stored.customArguments, ["--first-flag", "--second=two words"]);
  assert.deepEqual(stored.environmentVariables, [
    { key: "E2E_NAME", value: "some value" },
    { key: "E2E_EMPTY", value: "" },
  ]);
});

pageCase("a reset asks first while the settings want it, and acts at once when they do not", async ({ page, server }) => {
  const { clone } = await createDesktopClone(server, "Resettable");
  const marker = writeProfileFile(clone, "login-state", 64);
  await reloadPage(page);
  const inspector = page.locator(".inspector");
  await inspector.getByRole("tab", { name: "Gelişmiş" }).click();

  // The reset button sits beside the two labelled buttons, whose labels are
  // the widest of the row, yet inside the panel, not scrolled out of sight.
  const panel = await inspector.boundingBox();
  const row = inspector.getByRole("button", { name: "Profil Verisini Sıfırla" }).locator("..");
  const [fork, backup, resetButton] = await Promise.all(
    [0, 1, 2].map((index) => row.locator(":scope > button").nth(index).boundingBox()),
  );
  assert.ok(resetButton.x + resetButton.width <= panel.x + panel.width, "the reset button lies inside the inspector");
  assert.ok(Math.abs(fork.width - backup.width) <= 1, "the fork and export buttons are equally wide");

  const question = page.getByRole("dialog", { name: "Profil Verisini Sıfırla" });
  await inspector.getByRole("button", { name: "Profil Verisini Sıfırla" }).click();
  await question.getByText("Resettable", { exact: true }).waitFor();
  await question.getByText(/kalıcı olarak siler/).waitFor();
  await question.getByRole("button", { name: "İptal" }).click();
  await question.waitFor({ state: "detached" });
  assert.ok(fs.existsSync(marker), "a cancelled reset keeps the profile");

  await inspector.getByRole("button", { name: "Profil Verisini Sıfırla" }).click();
  const reset = await bannerAfter(page, () => question.getByRole("button", { name: "Profil Verisini Sıfırla" }).click());
  assert.deepEqual(reset, {
    status: "success",
    title: "Resettable",
    step: "✓ Profil verisi sıfırlandı ve kısayol yenilendi.",
  });
  assert.ok(!fs.existsSync(marker), "a confirmed reset wipes the profile");

  const settings = await ipc(server, "get_settings_cmd");
  await ipc(server, "save_settings_cmd", { settings: { ...settings, confirmBeforeReset: false } });
  writeProfileFile(clone, "login-state", 64);
  await reloadPage(page);
  await inspector.getByRole("tab", { name: "Gelişmiş" }).click();
  const unasked = await bannerAfter(page, () => inspector.getByRole("button", { name: "Profil Verisini Sıfırla" }).click());
  assert.equal(unasked.status, "success");
  assert.equal(await question.count(), 0);
  assert.ok(!fs.existsSync(marker));
});

pageCase("duplicating a clone adds the copy that the backend named", async ({ page, server }) => {
  const { clone } = await createDesktopClone(server, "Original");
  await reloadPage(page);

  const shown = await bannerAfter(page, () => card(page, "Original").getByTitle("Çoğalt").click());
  const stored = await storedClones(server);
  assert.equal(stored.length, 2);
  const copy = stored.find((entry) => entry.id !== clone.id);
  assert.notEqual(copy.name, "Original");
  assert.equal(copy.sourceAppPath, clone.sourceAppPath);
  assert.deepEqual(shown, { status: "success", title: "Çoğalt", step: `✓ '${copy.name}' kopyası oluşturuldu` });
  await card(page, copy.name).waitFor();
  await card(page, "Original").waitFor();
  await page.getByRole("heading", { name: "Tüm Klonlar (2)" }).waitFor();
});

pageCase("the delete dialog shows the measured sizes and deletes with or without the profile", async ({ page, server }) => {
  const kept = (await createDesktopClone(server, "Keep Data")).clone;
  const wiped = (await createDesktopClone(server, "Wipe Data")).clone;
  const profileBytes = 1024 * 1024 + 512 * 1024;
  for (const clone of [kept, wiped]) {
    writeProfileFile(clone, "cache.bin", 1024 * 1024);
    writeProfileFile(clone, "state.json", 512 * 1024 - 100);
    fs.mkdirSync(path.join(clone.profileDirectoryPath, "nested"), { recursive: true });
    writeProfileFile(clone, path.join("nested", "small"), 100);
  }
  await reloadPage(page);

  const dialog = page.getByRole("dialog", { name: "Klonu Kalıcı Olarak Sil" });
  // Each row as [label, size].
  const rows = () =>
    dialog.locator(".storage-row").evaluateAll((found) => found.map((row) => Array.from(row.children, (part) => part.textContent)));

  // Kept profile data: only the shortcut and icons are freed.
  const keptSizes = await ipc(server, "get_storage_breakdown_cmd", { id: kept.id });
  assert.equal(keptSizes.profileDataBytes, profileBytes);
  assert.equal(keptSizes.profileFileCount, 3);
  const shortcutAndIcons = formatBytes(keptSizes.shortcutBytes + keptSizes.iconBytes);
  await card(page, "Keep Data").getByTitle("Sil").click();
  await dialog.getByText("Keep Data", { exact: true }).waitFor();
  assert.deepEqual(await rows(), [
    ["Kısayol & Simge", shortcutAndIcons],
    ["İzole Profil Verileri (3 dosya)", "1.5 MB"],
    ["Silinecek Toplam Alan", formatBytes(keptSizes.totalBytes)],
  ]);
  await dialog.getByText("İzole profil verilerini de kalıcı olarak sil").waitFor();
  await dialog.getByRole("checkbox").uncheck();
  assert.deepEqual((await rows())[2], ["Silinecek Toplam Alan", shortcutAndIcons]);
  await screenshot(page, "delete-dialog");
  const keptDeleted = await bannerAfter(page, () => dialog.getByRole("button", { name: "Kalıcı Olarak Sil" }).click());
  assert.deepEqual(keptDeleted, {
    status: "success",
    title: "Keep Data",
    step: `✓ Silindi (${shortcutAndIcons} alan boşaltıldı)`,
  });
  await card(page, "Keep Data").waitFor({ state: "detached" });
  assert.ok(fs.existsSync(path.join(kept.profileDirectoryPath, "cache.bin")));

  // Deleted profile data: everything counted is freed and the folder goes.
  const wipedSizes = await ipc(server, "get_storage_breakdown_cmd", { id: wiped.id });
  await dismissBanner(page);
  await card(page, "Wipe Data").getByTitle("Sil").click();
  assert.deepEqual((await rows())[2], ["Silinecek Toplam Alan", formatBytes(wipedSizes.totalBytes)]);
  const wipedDeleted = await bannerAfter(page, () => dialog.getByRole("button", { name: "Kalıcı Olarak Sil" }).click());
  assert.deepEqual(wipedDeleted, {
    status: "success",
    title: "Wipe Data",
    step: `✓ Silindi (${formatBytes(wipedSizes.totalBytes)} alan boşaltıldı)`,
  });
  assert.ok(!fs.existsSync(wiped.profileDirectoryPath));
  await page.locator(".empty-state").waitFor();
  assert.deepEqual(await storedClones(server), []);
});

pageCase("the proxy port can be cleared and retyped, and a port above 65535 is refused before the backend", async ({ page, server }) => {
  await createDesktopClone(server, "Proxied");
  await reloadPage(page);
  const inspector = page.locator(".inspector");
  await inspector.getByRole("tab", { name: "Proxy & Ağ" }).click();
  const port = field(inspector, "Port");

  // While the proxy is off its fields keep their values and look disabled.
  assert.equal(await port.inputValue(), "8080");
  assert.ok(await port.isDisabled());
  assert.equal(await port.evaluate((element) => getComputedStyle(element).opacity), "0.48");

  await inspector.getByText("Bu klon için özel Proxy etkinleştir").click();
  await field(inspector, "Proxy Sunucusu").fill("127.0.0.1");
  await port.fill("");
  await port.pressSequentially("3128");
  assert.equal(await port.inputValue(), "3128");
  const saved = await bannerAfter(page, () => inspector.getByRole("button", { name: "Kaydet ve Kısayolu Yenile" }).click());
  assert.equal(saved.status, "success");
  assert.deepEqual((await storedClones(server))[0].proxy, {
    isEnabled: true,
    scheme: "http",
    host: "127.0.0.1",
    port: 3128,
    bypassList: "localhost,127.0.0.1,::1",
  });

  await dismissBanner(page);
  await port.fill("70000");
  await port.blur();
  await inspector.getByRole("alert").getByText("Port 1 ile 65535 arasında bir tam sayı olmalıdır.").waitFor();
  await screenshot(page, "inspector-port-refused");
  await inspector.getByRole("button", { name: "Kaydet ve Kısayolu Yenile" }).click();
  assert.equal(await page.locator(".action-banner").count(), 0);
  assert.equal((await storedClones(server))[0].proxy.port, 3128);
  assert.equal(await port.inputValue(), "70000");
});
