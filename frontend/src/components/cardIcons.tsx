import type { ReactElement } from "react";

// The icons of a clone card, drawn exactly as the icon library draws them
// (the same svg element, attributes and shapes), but with the shapes set as
// markup. Every card repeats seven of them, and as components each shape
// would be an element the page's script makes, tracks and keeps alive, one
// card after another: with a long list that is several megabytes of the web
// process's memory for pictures that never change. The icon library's own
// drawing is checked against these in the tests, so an upgrade that redraws
// an icon shows up there.
const shapes = {
  star: {
    className: "lucide lucide-star",
    markup: '<path d="M11.525 2.295a.53.53 0 0 1 .95 0l2.31 4.679a2.12 2.12 0 0 0 1.595 1.16l5.166.756a.53.53 0 0 1 .294.904l-3.736 3.638a2.12 2.12 0 0 0-.611 1.878l.882 5.14a.53.53 0 0 1-.771.56l-4.618-2.428a2.12 2.12 0 0 0-1.973 0L6.396 21.01a.53.53 0 0 1-.77-.56l.881-5.139a2.12 2.12 0 0 0-.611-1.879L2.16 9.795a.53.53 0 0 1 .294-.906l5.165-.755a2.12 2.12 0 0 0 1.597-1.16z"></path>',
  },
  globe: {
    className: "lucide lucide-globe",
    markup: '<circle cx="12" cy="12" r="10"></circle><path d="M12 2a14.5 14.5 0 0 0 0 20 14.5 14.5 0 0 0 0-20"></path><path d="M2 12h20"></path>',
  },
  shield: {
    className: "lucide lucide-shield",
    markup: '<path d="M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 1-1c2 0 4.5-1.2 6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z"></path>',
  },
  square: {
    className: "lucide lucide-square",
    markup: '<rect width="18" height="18" x="3" y="3" rx="2"></rect>',
  },
  play: {
    className: "lucide lucide-play",
    markup: '<path d="M5 5a2 2 0 0 1 3.008-1.728l11.997 6.998a2 2 0 0 1 .003 3.458l-12 7A2 2 0 0 1 5 19z"></path>',
  },
  pinOff: {
    className: "lucide lucide-pin-off",
    markup: '<path d="M12 17v5"></path><path d="M15 9.34V7a1 1 0 0 1 1-1 2 2 0 0 0 0-4H7.89"></path><path d="m2 2 20 20"></path><path d="M9 9v1.76a2 2 0 0 1-1.11 1.79l-1.78.9A2 2 0 0 0 5 15.24V16a1 1 0 0 0 1 1h11"></path>',
  },
  pin: {
    className: "lucide lucide-pin",
    markup: '<path d="M12 17v5"></path><path d="M9 10.76a2 2 0 0 1-1.11 1.79l-1.78.9A2 2 0 0 0 5 15.24V16a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-.76a2 2 0 0 0-1.11-1.79l-1.78-.9A2 2 0 0 1 15 10.76V7a1 1 0 0 1 1-1 2 2 0 0 0 0-4H8a2 2 0 0 0 0 4 1 1 0 0 1 1 1z"></path>',
  },
  sparkles: {
    className: "lucide lucide-sparkles lucide-stars",
    markup: '<path d="M11.017 2.814a1 1 0 0 1 1.966 0l1.051 5.558a2 2 0 0 0 1.594 1.594l5.558 1.051a1 1 0 0 1 0 1.966l-5.558 1.051a2 2 0 0 0-1.594 1.594l-1.051 5.558a1 1 0 0 1-1.966 0l-1.051-5.558a2 2 0 0 0-1.594-1.594l-5.558-1.051a1 1 0 0 1 0-1.966l5.558-1.051a2 2 0 0 0 1.594-1.594z"></path><path d="M20 2v4"></path><path d="M22 4h-4"></path><circle cx="4" cy="20" r="2"></circle>',
  },
  copy: {
    className: "lucide lucide-copy",
    markup: '<rect width="14" height="14" x="8" y="8" rx="2" ry="2"></rect><path d="M4 16c-1.1 0-2-.9-2-2V4c0-1.1.9-2 2-2h10c1.1 0 2 .9 2 2"></path>',
  },
  folderOpen: {
    className: "lucide lucide-folder-open",
    markup: '<path d="m6 14 1.5-2.9A2 2 0 0 1 9.24 10H20a2 2 0 0 1 1.94 2.5l-1.54 6a2 2 0 0 1-1.95 1.5H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h3.9a2 2 0 0 1 1.69.9l.81 1.2a2 2 0 0 0 1.67.9H18a2 2 0 0 1 2 2v2"></path>',
  },
  trash: {
    className: "lucide lucide-trash lucide-trash-2",
    markup: '<path d="M10 11v6"></path><path d="M14 11v6"></path><path d="M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6"></path><path d="M3 6h18"></path><path d="M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2"></path>',
  },
} satisfies Record<string, { className: string; markup: string }>;

export type CardIconName = keyof typeof shapes;

// One object per icon, so React sees the same markup on every redraw and
// never sets it again.
const markups = Object.fromEntries(
  Object.entries(shapes).map(([name, shape]) => [name, { __html: shape.markup }]),
) as Record<CardIconName, { __html: string }>;

interface CardIconLook {
  color?: string;
  fill?: string;
}

// A plain function rather than a component: an element of its own in the
// tree for each icon would be one more thing every card keeps.
export function cardIcon(
  name: CardIconName,
  size: number,
  { color = "currentColor", fill = "none" }: CardIconLook = {},
): ReactElement {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={fill}
      stroke={color}
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={shapes[name].className}
      aria-hidden="true"
      dangerouslySetInnerHTML={markups[name]}
    />
  );
}
