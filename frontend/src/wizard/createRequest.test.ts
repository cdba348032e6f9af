import { describe, expect, it } from "vitest";
import { defaultProxy, defaultSymlinkShare } from "../api/defaults";
import type { CloneSettings } from "../api/types";
import { backendKeys } from "../testing/backendRecords";
import { installedApp } from "../testing/fixtures";
import { canCreate, initialWizardFields, programNameFromPath, quickCloneRequest, wizardRequest, type WizardFields } from "./createRequest";

const settings: CloneSettings = {
  defaultProfilesRoot: "/home/u/MirrovaneData",
  defaultAddToDockOrTaskbar: false,
  defaultCreateDesktopShortcut: true,
  confirmBeforeReset: true,
  language: "tr",
};

const fields = (change: Partial<WizardFields> = {}): WizardFields => ({ ...initialWizardFields(settings, null), ...change });

describe("initialWizardFields", () => {
  it("starts empty in desktop mode with the settings' defaults", () => {
    expect(fields()).toMatchObject({
      mode: "appInstance",
      cloneName: "",
      programPath: "",
      badgeText: "İŞ",
      badgeColorHex: "#3B82F6",
      showRing: true,
      isolateHome: true,
      addToDock: false,
      desktopShortcut: true,
    });
  });

  it("takes an app chosen on the installed screen with the numbered name", () => {
    const app = installedApp({ name: "Slack", executablePath: "/usr/lib/slack/slack" });
    expect(initialWizardFields(settings, app)).toMatchObject({
      mode: "appInstance",
      cloneName: "Slack — 2",
      programPath: "/usr/lib/slack/slack",
      sourceAppName: "Slack",
    });
  });
});

describe("canCreate", () => {
  it.each<[Partial<WizardFields>, boolean]>([
    [{ cloneName: "Work", programPath: "/usr/bin/x" }, true],
    [{ cloneName: "   ", programPath: "/usr/bin/x" }, false],
    [{ cloneName: "Work", programPath: "  " }, false],
    [{ cloneName: "Work", programPath: "", webUrl: "https://example.org" }, false],
    [{ mode: "webApp", cloneName: "Work", webUrl: " abcd ", programPath: "" }, true],
    [{ mode: "webApp", cloneName: "Work", webUrl: " abc " }, false],
    [{ mode: "webApp", cloneName: "  ", webUrl: "https://example.org" }, false],
  ])("%j gives %s", (change, expected) => {
    expect(canCreate(fields(change))).toBe(expected);
  });
});

describe("programNameFromPath", () => {
  it.each([
    ["C:\\Program Files\\Slack\\slack.EXE", "slack"],
    ["/usr/bin/firefox", "firefox"],
    ["C:/Tools/app.exe", "app"],
    ["/opt/mixed\\dir/tool.Exe", "tool"],
    ["/opt/app.exe.bak", "app.exe.bak"],
    ["plain", "plain"],
  ])("%s gives %s", (path, name) => {
    expect(programNameFromPath(path)).toBe(name);
  });
});

describe("wizardRequest", () => {
  it("sends a desktop request with the create spec's fields, trimmed", () => {
    const spec = wizardRequest(
      fields({
        cloneName: "  Slack — İş ",
        programPath: " /usr/lib/slack/slack ",
        sourceAppName: "Slack",
        badgeText: "  ",
        profileDirectory: "  ",
      }),
    );
    expect(Object.keys(spec).sort()).toEqual(backendKeys("CloneCreateSpec"));
    expect(spec).toMatchObject({
      kind: "appInstance",
      name: "Slack — İş",
      sourceAppPath: "/usr/lib/slack/slack",
      sourceAppName: "Slack",
      webUrl: null,
      strategy: "autoDetect",
      customProfileDirectory: null,
      iconStyle: { badgeText: "", badgeColorHex: "#3B82F6", badgeStyle: "outlinedLabel", showRing: true, customIconImagePath: null },
      addToDockOrTaskbar: false,
      createDesktopShortcut: true,
    });
  });

  it("leaves sourceAppName out for a program typed by hand", () => {
    const spec = wizardRequest(fields({ cloneName: "X", programPath: "/usr/bin/x" }));
    expect("sourceAppName" in spec).toBe(false);
  });

  it("sends only the web fields in web mode, whatever the desktop fields hold", () => {
    const spec = wizardRequest(
      fields({
        mode: "webApp",
        cloneName: "Mail",
        programPath: "/usr/bin/chosen",
        sourceAppName: "chosen",
        webUrl: " https://mail.example.org ",
        profileDirectory: " /data/mail ",
      }),
    );
    expect(spec).toMatchObject({
      kind: "webApp",
      sourceAppPath: "",
      sourceAppName: "Isolated Web App",
      webUrl: "https://mail.example.org",
      customProfileDirectory: "/data/mail",
      iconStyle: { badgeStyle: "topRightTag" },
    });
  });
});

describe("quickCloneRequest", () => {
  it("makes a full request from the app and picks the colour by clone count", () => {
    const app = installedApp({ name: "Firefox", executablePath: "/usr/bin/firefox" });
    const spec = quickCloneRequest(app, 9, settings);
    expect(Object.keys(spec).sort()).toEqual(backendKeys("CloneCreateSpec"));
    expect(spec).toMatchObject({
      kind: "appInstance",
      name: "Firefox — 2",
      sourceAppPath: "/usr/bin/firefox",
      sourceAppName: "Firefox",
      webUrl: null,
      customProfileDirectory: null,
      iconStyle: { badgeText: "2", badgeColorHex: "#10B981", badgeStyle: "outlinedLabel", showRing: true },
      isolateHomeAndKeyring: true,
      symlinkShare: defaultSymlinkShare(),
      proxy: defaultProxy(),
      addToDockOrTaskbar: false,
      createDesktopShortcut: true,
    });
    expect(quickCloneRequest(app, 8, settings).iconStyle.badgeColorHex).toBe("#3B82F6");
  });
});
