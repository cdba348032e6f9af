// What every end-to-end script shares: one Chromium per script, and for each
// case a temporary home, its own page server (the real commands behind
// POST /ipc) and a fresh browser context whose init script defines the
// page's bridge over fetch("/ipc").
//
// CTest sets MIRROVANE_E2E_SERVER, MIRROVANE_E2E_FAKE_APP,
// MIRROVANE_E2E_CHROMIUM and MIRROVANE_E2E_SCREENSHOTS.

import { spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { after, before, it } from "node:test";

// playwright-core comes from the page's own packages.
const requireFromPage = createRequire(new URL("../../frontend/package.json", import.meta.url));
const { chromium } = requireFromPage("playwright-core");

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the tests run through CTest)`);
  return value;
}

export const serverProgram = required("MIRROVANE_E2E_SERVER");
export const fakeApp = required("MIRROVANE_E2E_FAKE_APP");
const chromiumProgram = required("MIRROVANE_E2E_CHROMIUM");
export const screenshotFolder = required("MIRROVANE_E2E_SCREENSHOTS");

// Generous: the suite runs under `ctest -j` beside everything else.
const caseTimeoutMs = 120_000;
const stepTimeoutMs = 30_000;
const serverStartMs = 30_000;

// ---------------------------------------------------------------- homes

// A fresh private folder named with digits only: the classifier reads a
// program's whole path, so random letters could spell one of its keywords.
function makeDigitFolder(prefix) {
  for (;;) {
    const candidate = prefix + String(Math.floor(Math.random() * 1_000_000)).padStart(6, "0");
    try {
      fs.mkdirSync(candidate, { mode: 0o700 });
      return candidate;
    } catch (error) {
      if (error.code !== "EEXIST") throw error;
    }
  }
}

// HOME, the XDG folders and TMPDIR of one case, below the runner's TMPDIR
// (CTest's sandbox). XDG_DATA_DIRS names an empty folder and the server's
// probe root another, so the installed programs of the machine running the
// tests (their desktop entries and their fixed install paths) never reach
// the page.
export function makeHome() {
  const root = makeDigitFolder(path.join(os.tmpdir(), "mirrovane-e2e-"));
  const folders = {
    root,
    home: path.join(root, "home"),
    dataHome: path.join(root, "home", ".local", "share"),
    configHome: path.join(root, "home", ".config"),
    runtime: path.join(root, "runtime"),
    temporary: path.join(root, "tmp"),
    dataDirs: path.join(root, "data-dirs"),
    probeRoot: path.join(root, "machine"),
  };
  for (const folder of Object.values(folders)) fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  fs.mkdirSync(path.join(folders.dataDirs, "applications"));
  folders.dataRoot = path.join(folders.dataHome, "Mirrovane");
  // Every started fake_app reports here (pid first), through the inherited environment.
  folders.fakeAppReport = path.join(root, "fake-app-report");
  return folders;
}

function serverEnvironment(home) {
  return {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    LANG: "C.UTF-8",
    HOME: home.home,
    XDG_DATA_HOME: home.dataHome,
    XDG_CONFIG_HOME: home.configHome,
    XDG_RUNTIME_DIR: home.runtime,
    TMPDIR: home.temporary,
    XDG_DATA_DIRS: home.dataDirs,
    FAKE_APP_REPORT: home.fakeAppReport,
  };
}

// The pid that the last started fake_app wrote, or null before any did.
export function reportedFakeAppPid(home) {
  let text;
  try {
    text = fs.readFileSync(home.fakeAppReport, "utf8");
  } catch {
    return null;
  }
  const match = /^pid (\d+)$/m.exec(text);
  return match ? Number(match[1]) : null;
}

export function isProcessAlive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    // A zombie has ended; the field after the name in parentheses is the state.
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------- server

export async function startServer(home) {
  const child = spawn(serverProgram, ["--probe-root", home.probeRoot], {
    env: serverEnvironment(home),
    cwd: home.root,
    stdio: ["pipe", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (text) => {
    stderr += text;
  });
  child.stdout.setEncoding("utf8");
  const url = await new Promise((resolve, reject) => {
    let stdout = "";
    const timer = setTimeout(() => reject(new Error(`page server did not start: ${stderr}`)), serverStartMs);
    child.stdout.on("data", (text) => {
      stdout += text;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`page server ended (${code ?? signal}): ${stderr}`));
    });
  });
  return { child, url, home, stderr: () => stderr };
}

async function postJson(url, body) {
  const response = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return JSON.parse(await response.text());
}

// A command straight to the backend, as the page would send it: for setting
// a case up and for reading what an action really stored. Rejects with the
// error text of an ok:false envelope.
export async function ipc(server, cmd, args = {}) {
  const envelope = await postJson(`${server.url}/ipc`, { cmd, args });
  if (!envelope.ok) throw new Error(envelope.error);
  return envelope.value;
}

export async function ipcEnvelope(server, cmd, args = {}) {
  return postJson(`${server.url}/ipc`, { cmd, args });
}

// Answers for the next open or save dialogs, in order: a path, or null for a cancel.
export async function queueDialogAnswers(server, answers) {
  const envelope = await postJson(`${server.url}/test/dialog-answers`, answers);
  if (!envelope.ok) throw new Error(envelope.error);
}

export async function dialogCalls(server) {
  const response = await fetch(`${server.url}/test/dialog-calls`);
  return response.json();
}

// Ends the case's server and says how it went: null when it was still
// serving and ended cleanly on the closed input, else what happened to it
// (a crash in the backend shows here even when no request noticed it).
async function stopServer(server) {
  const endedEarly = server.child.exitCode !== null || server.child.signalCode !== null;
  // Launched clones are the server's children in sessions of their own; end
  // them through the backend, then anything the report still names.
  if (!endedEarly) await ipc(server, "stop_all_clones_cmd").catch(() => {});
  const pid = reportedFakeAppPid(server.home);
  if (pid !== null && isProcessAlive(pid)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
  if (!endedEarly) {
    const ended = once(server.child, "exit");
    server.child.stdin.end();
    const timer = setTimeout(() => server.child.kill("SIGKILL"), 5000);
    await ended;
    clearTimeout(timer);
  }
  const { exitCode, signalCode } = server.child;
  if (!endedEarly && exitCode === 0) return null;
  return `page server ${endedEarly ? "ended by itself" : "did not end cleanly"} (${exitCode ?? signalCode})`;
}

// ---------------------------------------------------------------- page

// The page's bridge for these tests only: the same contract as the shell's
// script (resolve with `value`, reject with the `error` text unchanged), over
// the server's POST /ipc.
function defineBridge() {
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const invoke = async (name, args) => {
    let reply;
    try {
      const response = await post("/ipc", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: stringify({ cmd: String(name), args: args === undefined ? {} : args }),
      });
      reply = await response.text();
    } catch (error) {
      throw String(error && error.message !== undefined ? error.message : error);
    }
    const envelope = parse(reply);
    if (envelope.ok) return envelope.value;
    throw envelope.error;
  };
  Object.defineProperty(window, "__MIRROVANE_IPC__", {
    value: Object.freeze({ invoke }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
}

let browser = null;

function browserArguments() {
  const flags = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium refuses to run as root with its sandbox; CI runs as root.
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  return flags;
}

// One browser for the whole script; playwright gives it a new empty profile
// folder below TMPDIR and removes it on close.
before(async () => {
  browser = await chromium.launch({
    executablePath: chromiumProgram,
    headless: true,
    args: browserArguments(),
    timeout: 60_000,
  });
});

after(async () => {
  await browser?.close();
});

export async function openPage(server) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: "en-US" });
  context.setDefaultTimeout(stepTimeoutMs);
  await context.addInitScript(defineBridge);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  const response = await page.goto(`${server.url}/`);
  return { context, page, problems, documentResponse: response };
}

export async function screenshot(page, name) {
  fs.mkdirSync(screenshotFolder, { recursive: true });
  await page.screenshot({ path: path.join(screenshotFolder, `${name}.png`), fullPage: true });
}

function fileNameOf(title) {
  return title.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-|-$/g, "").toLowerCase();
}

// One case: its own home, server and page. `prepare(home)` may lay files out
// before the server starts. A failing case leaves a screenshot named after
// it; every case fails on a script error or a console error (a blocked
// script or style shows up there) and on a page server that crashed.
export function pageCase(title, body, { prepare } = {}) {
  const failureShot = `failed-${fileNameOf(title)}`;
  it(title, { timeout: caseTimeoutMs }, async () => {
    fs.rmSync(path.join(screenshotFolder, `${failureShot}.png`), { force: true });
    const home = makeHome();
    if (prepare) prepare(home);
    const server = await startServer(home);
    let opened = null;
    let failure = null;
    try {
      opened = await openPage(server);
      await body({ home, server, ...opened });
      if (opened.problems.length > 0) throw new Error(opened.problems.join("\n"));
    } catch (error) {
      failure = error instanceof Error ? error : new Error(String(error));
      if (opened) await screenshot(opened.page, failureShot).catch(() => {});
    }
    await opened?.context.close().catch(() => {});
    const serverFault = await stopServer(server);
    fs.rmSync(home.root, { recursive: true, force: true });
    if (serverFault) failure ??= new Error(serverFault);
    if (failure) {
      const log = server.stderr();
      if (serverFault && failure.message !== serverFault) failure.message += `\n${serverFault}`;
      if (log) failure.message += `\n--- page server stderr ---\n${log}`;
      throw failure;
    }
  });
}

// ---------------------------------------------------------------- waiting

// Polls `probe` until it returns something other than undefined/false.
export async function eventually(probe, { timeout = stepTimeoutMs, interval = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last !== undefined && last !== false) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last: ${last}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// ---------------------------------------------------------------- page parts

export const banner = (page) => page.locator(".action-banner");

// Waits until the banner has ended its operation and returns its status and texts.
export async function settledBanner(page) {
  const shown = banner(page);
  await page.locator(".action-banner.success, .action-banner.error").waitFor();
  return {
    status: (await shown.getAttribute("class")).includes("success") ? "success" : "error",
    title: await shown.locator(".action-banner-title").innerText(),
    step: await shown.locator(".action-banner-step").innerText(),
  };
}

// Runs `action` (a click that starts an operation) on a page without a
// banner and gives the banner it ends with, so an earlier operation's banner
// is never mistaken for this one's.
export async function bannerAfter(page, action) {
  await dismissBanner(page);
  await action();
  return settledBanner(page);
}

// Closes the banner once its operation has ended; call it before opening a
// dialog whose button starts the next operation.
export async function dismissBanner(page) {
  if ((await banner(page).count()) === 0) return;
  await settledBanner(page);
  await banner(page).getByRole("button", { name: "Close banner" }).click();
  await banner(page).waitFor({ state: "detached" });
}

export const card = (page, name) =>
  page.locator(".clone-card").filter({ has: page.locator(".clone-name", { hasText: new RegExp(`^${escapeRegExp(name)}$`) }) });

export function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// 1024-based, as the page writes sizes.
export function formatBytes(value) {
  if (value >= 1024 ** 3) return `${(value / 1024 ** 3).toFixed(2)} GB`;
  if (value >= 1024 ** 2) return `${(value / 1024 ** 2).toFixed(1)} MB`;
  if (value >= 1024) return `${Math.round(value / 1024)} KB`;
  return value > 0 ? `${value} B` : "0 B";
}

// ---------------------------------------------------------------- clones

// The backend's defaults of the nested records, as the page takes them.
const recordDefaults = JSON.parse(
  fs.readFileSync(new URL("../../frontend/src/api/recordDefaults.json", import.meta.url), "utf8"),
);

const plainIconStyle = { ...recordDefaults.iconStyle, badgeText: "E2", badgeColorHex: "#3B82F6", showRing: true };

// A create request for a desktop clone of `program` (fake_app by default),
// for cases whose subject is not the wizard.
export function desktopCloneSpec(name, program = fakeApp) {
  return {
    kind: "appInstance",
    name,
    sourceAppPath: program,
    sourceAppName: "Fake App",
    webUrl: null,
    strategy: "autoDetect",
    customProfileDirectory: null,
    iconStyle: plainIconStyle,
    appearance: "followSystem",
    isolateHomeAndKeyring: true,
    shareVscodeExtensions: true,
    eraseDataOnExit: false,
    launchAtStartup: false,
    customArguments: [],
    environmentVariables: [],
    symlinkShare: {
      shareDesktop: false,
      shareDocuments: false,
      shareDownloads: false,
      shareSsh: false,
      shareGitConfig: false,
      shareDocker: false,
      shareShellRc: false,
    },
    proxy: { ...recordDefaults.proxy },
    notes: "",
    addToDockOrTaskbar: false,
    createDesktopShortcut: false,
  };
}

export async function createDesktopClone(server, name, program) {
  const [view] = await ipc(server, "create_clone_cmd", { spec: desktopCloneSpec(name, program), batchCount: 1 });
  return view;
}

export async function storedClones(server) {
  return (await ipc(server, "list_clones_enriched")).map((view) => view.clone);
}

// The input, text area or choice list of the form field labelled `label` inside `scope`.
export function field(scope, label) {
  return scope
    .locator(".field")
    .filter({ has: scope.page().locator("label", { hasText: new RegExp(`^${escapeRegExp(label)}$`) }) })
    .locator("input, textarea, select")
    .first();
}

// Reloads the page and waits until its start-up load has drawn the clone list.
export async function reloadPage(page) {
  await page.reload();
  await page.locator(".list-header h2").waitFor();
  await page.waitForFunction(() => document.querySelector(".version-pill") !== null);
}
