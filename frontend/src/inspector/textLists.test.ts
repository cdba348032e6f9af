import { describe, expect, it } from "vitest";
import { argumentsText, environmentText, parseArguments, parseEnvironment, portDigits, readPort } from "./textLists";

describe("parseArguments", () => {
  it.each([
    ["", []],
    ["--disable-gpu", ["--disable-gpu"]],
    ["--disable-gpu\n", ["--disable-gpu"]],
    ["--disable-gpu\n--lang=tr", ["--disable-gpu", "--lang=tr"]],
    ["  --a  \n\n   \n\t--b\r\n", ["--a", "--b"]],
    ["--user-data-dir=/tmp/with space", ["--user-data-dir=/tmp/with space"]],
  ])("%j gives %j", (text, list) => {
    expect(parseArguments(text)).toEqual(list);
  });

  it("shows a stored list one entry a line and reads it back the same", () => {
    const list = ["--a", "--b=c d"];
    expect(argumentsText(list)).toBe("--a\n--b=c d");
    expect(parseArguments(argumentsText(list))).toEqual(list);
  });
});

describe("parseEnvironment", () => {
  it.each([
    ["NODE_ENV", []],
    ["NODE_ENV=", [{ key: "NODE_ENV", value: "" }]],
    ["NODE_ENV=production", [{ key: "NODE_ENV", value: "production" }]],
    ["A=b=c", [{ key: "A", value: "b=c" }]],
    ["A= spaced", [{ key: "A", value: " spaced" }]],
    ["  A =x  ", [{ key: "A", value: "x" }]],
    ["=value", []],
    ["  = value", []],
    ["A=1\nno equals here\nA=2", [{ key: "A", value: "1" }, { key: "A", value: "2" }]],
    ["TOKEN=abc\r\n\nB=2", [{ key: "TOKEN", value: "abc" }, { key: "B", value: "2" }]],
  ])("%j gives %j", (text, list) => {
    expect(parseEnvironment(text)).toEqual(list);
  });

  it("shows stored entries as KEY=VALUE lines and reads them back the same", () => {
    const list = [
      { key: "A", value: "b=c" },
      { key: "B", value: " lead" },
    ];
    expect(environmentText(list)).toBe("A=b=c\nB= lead");
    expect(parseEnvironment(environmentText(list))).toEqual(list);
  });
});

describe("readPort", () => {
  it.each<[string, number | null]>([
    ["", 8080],
    ["  ", 8080],
    ["0", 8080],
    ["000", 8080],
    ["3128", 3128],
    ["03128", 3128],
    ["1", 1],
    ["65535", 65535],
    ["65536", null],
    ["99999999999999999999999", null],
    ["-1", null],
    ["80.5", null],
    ["8o8o", null],
  ])("%j gives %s", (text, port) => {
    expect(readPort(text)).toBe(port);
  });

  it("keeps only the digits of what is typed", () => {
    expect(portDigits("31a2-8 ")).toBe("3128");
    expect(portDigits("")).toBe("");
  });
});
