// Workspace groups and backups against the real backend: a group made on its
// screen and launched, and a clone exported and imported through the file
// dialogs.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  banner,
  card,
  createDesktopClone,
  dialogCalls,
  eventually,
  field,
  formatBytes,
  ipc,
  isProcessAlive,
  pageCase,
  queueDialogAnswers,
  reloadPage,
  bannerAfter,
  storedClones,
} from "./harness.mjs";

const backupFilter = { name: "Mirrovane Backup", extensions: ["zip"] };

pageCase("a group made from two clones launches both", async ({ page, server }) => {
  const first = (await createDesktopClone(server, "Mail Clone")).clone;
  const second = (await createDesktopClone(server, "Chat Clone")).clone;
  await reloadPage(page);

  await page.locator(".nav-item", { hasText: "Çalışma Grupları" }).click();
  const screen = page.locator(".center-pane");
  const add = screen.getByRole("button", { name: "Yeni Grup" });
  await screen.getByPlaceholder("Grup adı (ör. Sabah İş Akışı)").fill("Morning");
  assert.equal(await add.isDisabled(), true, "a group needs a member");
  // Click order is launch order.
  await screen.getByRole("button", { name: "Chat Clone" }).click();
  await screen.getByRole("button", { name: "Mail Clone" }).click();
  await add.click();

  const row = screen.locator(".app-catalog-row", { hasText: "Morning" });
  await row.getByText("2 klon").waitFor();
  const [group] = await ipc(server, "list_groups_cmd");
  assert.equal(group.name, "Morning");
  assert.deepEqual(group.cloneIds, [second.id, first.id]);
  assert.equal(group.launchDelayMs, 400);
  assert.equal(await page.locator(".nav-item", { hasText: "Çalışma Grupları" }).locator(".nav-badge").innerText(), "1");
  const launched = await bannerAfter(page, () => row.getByRole("button", { name: "Grubu Başlat" }).click());
  assert.deepEqual(launched, {
    status: "success",
    title: "Morning",
    step: "✓ 'Morning' grubundan 2 klon başlatıldı.",
  });
  const runningBadge = page.locator(".nav-item", { hasText: "Çalışanlar" }).locator(".nav-badge");
  assert.equal(await runningBadge.innerText(), "2");

  const statuses = await ipc(server, "refresh_runtime_statuses");
  for (const clone of [first, second]) {
    assert.equal(statuses[clone.id].isRunning, true);
    assert.ok(isProcessAlive(statuses[clone.id].pid));
  }
  await page.locator(".nav-item", { hasText: "Tüm Klonlar" }).click();
  for (const name of ["Mail Clone", "Chat Clone"]) await card(page, name).locator(".running-dot").waitFor();
});

pageCase("a clone exported through the save dialog comes back through the open dialog", async ({ page, server, home }) => {
  const { clone } = await createDesktopClone(server, "Backup Source");
  fs.mkdirSync(clone.profileDirectoryPath, { recursive: true });
  fs.writeFileSync(path.join(clone.profileDirectoryPath, "state.txt"), "signed in as e2e\n");
  await reloadPage(page);

  const archive = path.join(home.root, "backup.zip");
  await queueDialogAnswers(server, [archive]);
  const inspector = page.locator(".inspector");
  await inspector.getByRole("tab", { name: "Gelişmiş" }).click();
  const exported = await bannerAfter(page, () => inspector.getByRole("button", { name: "Yedeği Dışa Aktar (.zip)" }).click());
  assert.ok(fs.existsSync(archive), "the archive is where the dialog said");
  assert.deepEqual(exported, {
    status: "success",
    title: "Yedeği Dışa Aktar (.zip)",
    step: `✓ Yedek dışa aktarıldı (${formatBytes(fs.statSync(archive).size)})`,
  });

  await ipc(server, "delete_clone_cmd", { id: clone.id, deleteProfileData: true });
  assert.ok(!fs.existsSync(clone.profileDirectoryPath));
  await reloadPage(page);
  await page.locator(".empty-state").waitFor();

  await queueDialogAnswers(server, [archive]);
  const imported = await bannerAfter(page, () => page.getByRole("button", { name: "İçe Aktar" }).click());
  const [restored] = await storedClones(server);
  assert.deepEqual(imported, { status: "success", title: "İçe Aktar", step: `✓ '${restored.name}' klonu geri yüklendi` });
  await card(page, restored.name).waitFor();
  assert.equal(await field(inspector, "Klon Adı").inputValue(), restored.name);
  assert.equal(fs.readFileSync(path.join(restored.profileDirectoryPath, "state.txt"), "utf8"), "signed in as e2e\n");

  assert.deepEqual(await dialogCalls(server), [
    {
      cmd: "plugin:dialog|save",
      args: { title: "Yedeği Dışa Aktar (.zip)", defaultPath: "Backup Source.mirrovane.zip", filters: [backupFilter] },
    },
    {
      cmd: "plugin:dialog|open",
      args: { title: "İçe Aktar", directory: false, multiple: false, filters: [backupFilter] },
    },
  ]);
});

pageCase("a cancelled save or open dialog starts no export and no import", async ({ page, server, home }) => {
  const { clone } = await createDesktopClone(server, "Cancel Source");
  await reloadPage(page);
  const storedBefore = await storedClones(server);
  const filesBefore = fs.readdirSync(home.root).sort();

  // Both dialogs answer with a cancel; the page must leave it at that.
  await queueDialogAnswers(server, [null, null]);
  const inspector = page.locator(".inspector");
  await inspector.getByRole("tab", { name: "Gelişmiş" }).click();
  await inspector.getByRole("button", { name: "Yedeği Dışa Aktar (.zip)" }).click();
  await dialogsAsked(server, 1);
  await page.getByRole("button", { name: "İçe Aktar" }).click();
  await dialogsAsked(server, 2);
  // The answers are in the page once the dialogs were served; give it the
  // moment it would need to show an operation's banner.
  await page.waitForTimeout(300);

  assert.deepEqual((await dialogCalls(server)).map((call) => call.cmd), ["plugin:dialog|save", "plugin:dialog|open"]);
  assert.equal(await banner(page).count(), 0, "no operation was started");
  assert.deepEqual(fs.readdirSync(home.root).sort(), filesBefore, "no archive was written");
  assert.deepEqual(await storedClones(server), storedBefore);
  assert.equal(await card(page, clone.name).count(), 1);
});

const dialogsAsked = (server, count) =>
  eventually(async () => (await dialogCalls(server)).length >= count, { interval: 25, what: `${count} dialog calls` });
