// The page's idle cost in Chromium against the real commands: the main
// thread's busy time over a quiet window (only the 5 s status poll runs)
// with no clones and with 200, in alternating runs, each in a home of its
// own. Prints the medians and their ratio (goal: 200 clones within 2x of none).
//   node bench/page_idle.mjs BUILD_DIR [seconds] [runs]

import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const build = path.resolve(process.argv[2] ?? "build/default");
const seconds = Number(process.argv[3] ?? 20);
const runs = Number(process.argv[4] ?? 3);
const { chromium } = createRequire(new URL("../frontend/package.json", import.meta.url))("playwright-core");
const serverProgram = path.join(build, "tests/e2e/e2e_page_server");
const fakeApp = path.join(build, "tests/helpers/fake_app");

function cloneSpec(name) {
  return {
    kind: "appInstance", name, sourceAppPath: fakeApp, sourceAppName: "Fake", webUrl: null, strategy: "autoDetect",
    customProfileDirectory: null,
    iconStyle: { badgeText: "B", badgeColorHex: "#3B82F6", badgeStyle: "outlinedLabel", showRing: true, customIconImagePath: null,
      labelTextColorHex: "#FFFFFF", labelOutlineColorHex: "#000000", labelPositionY: 0.8 },
    appearance: "followSystem", isolateHomeAndKeyring: false, shareVscodeExtensions: true, eraseDataOnExit: false,
    launchAtStartup: false, customArguments: [], environmentVariables: [],
    symlinkShare: { shareDesktop: false, shareDocuments: false, shareDownloads: false, shareSsh: false, shareGitConfig: false,
      shareDocker: false, shareShellRc: false },
    proxy: { isEnabled: false, scheme: "http", host: "", port: 8080, bypassList: "" },
    notes: "", addToDockOrTaskbar: false, createDesktopShortcut: false,
  };
}

async function startServer() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "page-idle-"));
  for (const folder of ["home/.local/share", "home/.config", "runtime", "tmp", "data-dirs/applications"]) {
    fs.mkdirSync(path.join(root, folder), { recursive: true, mode: 0o700 });
  }
  const env = {
    PATH: process.env.PATH, LANG: "C.UTF-8", HOME: `${root}/home`, XDG_DATA_HOME: `${root}/home/.local/share`,
    XDG_CONFIG_HOME: `${root}/home/.config`, XDG_RUNTIME_DIR: `${root}/runtime`, TMPDIR: `${root}/tmp`,
    XDG_DATA_DIRS: `${root}/data-dirs`,
  };
  const child = spawn(serverProgram, [], { env, cwd: root, stdio: ["pipe", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (text) => {
      out += text;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    child.once("exit", (code) => reject(new Error(`page server ended (${code})`)));
  });
  const stop = async () => {
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.stdin.end();
    await ended;
    fs.rmSync(root, { recursive: true, force: true });
  };
  return { url, stop };
}

async function ipc(url, cmd, args = {}) {
  const response = await fetch(`${url}/ipc`, { method: "POST", body: JSON.stringify({ cmd, args }) });
  const envelope = await response.json();
  if (!envelope.ok) throw new Error(envelope.error);
  return envelope.value;
}

function defineBridge() {
  window.__MIRROVANE_IPC__ = {
    invoke: async (name, args) => {
      const response = await fetch("/ipc", { method: "POST", body: JSON.stringify({ cmd: name, args: args ?? {} }) });
      const envelope = await response.json();
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    },
  };
}

async function idleMilliseconds(browser, clones) {
  const server = await startServer();
  try {
    for (let made = 0; made < clones; made += 5) {
      await ipc(server.url, "create_clone_cmd", { spec: cloneSpec(`Clone ${made}`), batchCount: Math.min(5, clones - made) });
    }
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript(defineBridge);
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction((count) => document.querySelectorAll(".clone-card").length === count, clones);
    await page.waitForTimeout(3000);
    const session = await context.newCDPSession(page);
    await session.send("Performance.enable");
    const busy = async () =>
      (await session.send("Performance.getMetrics")).metrics.find((metric) => metric.name === "TaskDuration").value;
    const before = await busy();
    await page.waitForTimeout(seconds * 1000);
    const spent = (await busy()) - before;
    await context.close();
    return Math.round(spent * 1000);
  } finally {
    await server.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const flags = ["--headless", "--disable-gpu", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])];
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: flags });
const samples = { 0: [], 200: [] };
for (let run = 0; run < runs; run += 1) {
  for (const clones of [0, 200]) samples[clones].push(await idleMilliseconds(browser, clones));
}
await browser.close();
const none = median(samples[0]);
const many = median(samples[200]);
console.log(`page main thread busy per ${seconds} s: 0 clones ${none} ms ${JSON.stringify(samples[0])}, 200 clones ${many} ms ${JSON.stringify(samples[200])}`);
console.log(`ratio 200/0: ${(many / Math.max(none, 1)).toFixed(2)} (goal <= 2)`);
