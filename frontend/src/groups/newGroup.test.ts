import { describe, expect, it } from "vitest";
import { newGroup, randomUuid, toggleMember, uuidFromBytes } from "./newGroup";

const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("newGroup", () => {
  it("builds the stored form with trimmed name, palette colour, fixed delay and millisecond UTC time", () => {
    const group = newGroup("  Morning ", ["b", "a"], 9, new Date(Date.UTC(2024, 4, 6, 7, 8, 9, 5)), "id-1");
    expect(Object.keys(group)).toEqual(["id", "name", "colorHex", "cloneIds", "launchDelayMs", "createdAt"]);
    expect(group).toEqual({
      id: "id-1",
      name: "Morning",
      colorHex: "#10B981",
      cloneIds: ["b", "a"],
      launchDelayMs: 400,
      createdAt: "2024-05-06T07:08:09.005Z",
    });
    expect(newGroup("x", ["a"], 0, new Date(), "i").colorHex).toBe("#3B82F6");
    expect(newGroup("x", ["a"], 8, new Date(), "i").colorHex).toBe("#3B82F6");
  });

  it("keeps members in click order and drops one clicked twice", () => {
    let chosen: string[] = [];
    for (const id of ["B", "A", "C", "A"]) chosen = toggleMember(chosen, id);
    expect(chosen).toEqual(["B", "C"]);
  });
});

describe("uuids", () => {
  it("forms version-4 text from any random bytes", () => {
    expect(uuidFromBytes(new Uint8Array(16).fill(0xff))).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    expect(uuidFromBytes(new Uint8Array(16))).toBe("00000000-0000-4000-8000-000000000000");
    expect(randomUuid()).toMatch(uuidV4);
    expect(randomUuid()).not.toBe(randomUuid());
  });
});
