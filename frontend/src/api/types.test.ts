import ts from "typescript";
import { describe, expect, it } from "vitest";
import { backendRecords } from "../testing/backendRecords";
import typesSource from "./types.ts?raw";

// The page's record types are written by hand; the backend's field tables
// are what it really reads and writes. Each interface named after a backend
// record holds the same fields, and one the page marks optional is one the
// backend fills in when it is left out.

interface PageField {
  key: string;
  optional: boolean;
}

function pageRecords(): Record<string, PageField[]> {
  const file = ts.createSourceFile("types.ts", typesSource, ts.ScriptTarget.Latest);
  const records: Record<string, PageField[]> = {};
  for (const statement of file.statements) {
    if (!ts.isInterfaceDeclaration(statement)) continue;
    records[statement.name.text] = statement.members.filter(ts.isPropertySignature).map((member) => ({
      key: member.name.getText(file),
      optional: member.questionToken !== undefined,
    }));
  }
  return records;
}

const backend = backendRecords();
const page = pageRecords();
const mirrored = Object.keys(page).filter((name) => name in backend);

describe("the page's record types", () => {
  it("mirror the records the page sends and reads", () => {
    expect(mirrored).toEqual(
      expect.arrayContaining(["CloneInstance", "CloneSettings", "CloneCreateSpec", "CloneProxyConfig", "SymlinkShareOptions", "IconStyleConfig"]),
    );
  });

  it.each(mirrored)("%s has the backend's fields", (name) => {
    const keys = (fields: { key: string }[]) => fields.map((each) => each.key).sort();
    expect(keys(page[name])).toEqual(keys(backend[name]));
  });

  it.each(mirrored)("%s leaves out only what the backend fills in", (name) => {
    const required = new Set(backend[name].filter((each) => each.required).map((each) => each.key));
    expect(page[name].filter((each) => each.optional && required.has(each.key))).toEqual([]);
  });
});
