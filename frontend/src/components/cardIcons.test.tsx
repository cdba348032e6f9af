import {
  Copy,
  FolderOpen,
  Globe,
  Pin,
  PinOff,
  Play,
  Shield,
  Sparkles,
  Square,
  Star,
  Trash2,
  type LucideIcon,
} from "lucide-react";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { cardIcon, type CardIconName } from "./cardIcons";

// Every icon in every size and colour a card draws it with: the markup must
// be the icon library's to the byte, or the cards would look different.
const drawn: [CardIconName, LucideIcon, number, { color?: string; fill?: string }][] = [
  ["star", Star, 14, { color: "#64748b", fill: "none" }],
  ["star", Star, 14, { color: "#fbbf24", fill: "#fbbf24" }],
  ["globe", Globe, 10, {}],
  ["shield", Shield, 11, { color: "#38bdf8" }],
  ["square", Square, 12, {}],
  ["play", Play, 12, {}],
  ["pin", Pin, 12, {}],
  ["pinOff", PinOff, 12, {}],
  ["sparkles", Sparkles, 13, {}],
  ["copy", Copy, 13, {}],
  ["folderOpen", FolderOpen, 13, {}],
  ["trash", Trash2, 13, {}],
];

describe("card icons", () => {
  it.each(drawn)("%s matches the icon library's drawing (size %i, %o)", (name, library, size, look) => {
    const expected = renderToStaticMarkup(createElement(library, { size, ...look }));
    expect(renderToStaticMarkup(cardIcon(name, size, look))).toBe(expected);
  });
});
