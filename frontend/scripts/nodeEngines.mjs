// The Node.js versions the page builds with: package.json's `engines.node`.
//   node scripts/nodeEngines.mjs            fails when a locked package's own
//                                           `engines.node` leaves out part of it
//   node scripts/nodeEngines.mjs --fits [V] succeeds when V (the running Node.js
//                                           by default) is inside it
// scripts/install-deps runs the second form with whatever Node.js the machine
// has, however old, so this stays plain JavaScript with no packages.
// The ranges are npm's (||, comparators, ^, ~, x-ranges, hyphen ranges) over
// release versions; pre-releases are not told apart.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const unbounded = Infinity;

function versionNumber(major, minor, patch) {
  return (major * 100000 + minor) * 100000 + patch;
}

// A partial version ("22", "22.18", "22.x", "*") as its parts; absent or
// wildcard parts are null.
function parts(text) {
  const found = /^v?(\d+|[xX*])?(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?(?:[-+].*)?$/.exec(text);
  if (!found) throw new Error(`not a version: "${text}"`);
  const number = (part) => (part === undefined || /^[xX*]$/.test(part) ? null : Number(part));
  const [major, minor, patch] = [number(found[1]), number(found[2]), number(found[3])];
  if (major === null) return [null, null, null];
  return [major, minor, minor === null ? null : patch];
}

const lowest = ([major, minor, patch]) => versionNumber(major ?? 0, minor ?? 0, patch ?? 0);

// The first version past every version the partial one names.
function pastAll([major, minor, patch]) {
  if (major === null) return unbounded;
  if (minor === null) return versionNumber(major + 1, 0, 0);
  if (patch === null) return versionNumber(major, minor + 1, 0);
  return versionNumber(major, minor, patch + 1);
}

// One comparator as the interval [from, to) of version numbers.
function comparator(text) {
  const [, operator, version] = /^(<=|>=|<|>|=|\^|~)?(.*)$/.exec(text);
  const named = parts(version);
  const [major, minor, patch] = named;
  switch (operator) {
    case ">=":
      return [lowest(named), unbounded];
    case ">":
      return [pastAll(named), unbounded];
    case "<":
      return [0, major === null ? 0 : lowest(named)];
    case "<=":
      return [0, pastAll(named)];
    case "~":
      return [lowest(named), minor === null ? pastAll(named) : versionNumber(major, minor + 1, 0)];
    case "^": {
      if (major === null) return [0, unbounded];
      let to;
      if (major > 0 || minor === null) to = versionNumber(major + 1, 0, 0);
      else if (minor > 0 || patch === null) to = versionNumber(0, minor + 1, 0);
      else to = versionNumber(0, 0, patch + 1);
      return [lowest(named), to];
    }
    default:
      return [lowest(named), pastAll(named)];
  }
}

// A range as a list of disjoint intervals, sorted.
export function intervals(range) {
  const joined = [];
  for (const alternative of range.split("||")) {
    let text = alternative.trim().replace(/(<=|>=|<|>|=|\^|~)\s+/g, "$1");
    const hyphen = /^(\S+)\s+-\s+(\S+)$/.exec(text);
    if (hyphen) text = `>=${hyphen[1]} <=${hyphen[2]}`;
    let [from, to] = [0, unbounded];
    for (const each of text === "" ? [] : text.split(/\s+/)) {
      const [low, high] = comparator(each);
      from = Math.max(from, low);
      to = Math.min(to, high);
    }
    if (from < to) joined.push([from, to]);
  }
  joined.sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const [from, to] of joined) {
    const last = merged[merged.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else merged.push([from, to]);
  }
  return merged;
}

// Whether every version `inner` accepts, `outer` accepts too.
export function within(inner, outer) {
  const covering = intervals(outer);
  return intervals(inner).every(([from, to]) => covering.some(([start, end]) => start <= from && to <= end));
}

export function satisfies(version, range) {
  const [major, minor, patch] = parts(version);
  if (major === null || minor === null || patch === null) throw new Error(`not a full version: "${version}"`);
  return within(`=${major}.${minor}.${patch}`, range);
}

// The locked packages whose engines leave out part of `floor`, as text.
export function lockedPackagesOutside(floor, lock) {
  const outside = [];
  for (const [path, entry] of Object.entries(lock.packages ?? {})) {
    const wanted = entry.engines?.node;
    if (path === "" || typeof wanted !== "string") continue;
    if (!within(floor, wanted)) outside.push(`${path.replace(/^.*node_modules\//, "")}@${entry.version} wants node ${wanted}`);
  }
  return outside;
}

function main(args) {
  const folder = fileURLToPath(new URL("..", import.meta.url));
  const floor = JSON.parse(readFileSync(`${folder}/package.json`, "utf8")).engines.node;
  if (args[0] === "--fits") return satisfies(args[1] ?? process.versions.node, floor) ? 0 : 1;
  const outside = lockedPackagesOutside(floor, JSON.parse(readFileSync(`${folder}/package-lock.json`, "utf8")));
  for (const line of outside) console.error(`${line}, which leaves out part of package.json's engines.node ${floor}`);
  return outside.length === 0 ? 0 : 1;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) process.exitCode = main(process.argv.slice(2));
