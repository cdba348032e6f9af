// Fails the build when dist/ is not exactly the three files the desktop
// assets module embeds, or when the document would need a policy exception
// (an inline script) or reach outside the application's origin.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const dist = process.env.MIRROVANE_PAGE_OUT_DIR || new URL("../dist/", import.meta.url).pathname;
const expected = ["assets/index-CC2B2PUI.js", "assets/index-CZvx_Jm1.css", "index.html"];

function files(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files(path) : [relative(dist, path)];
  });
}

const problems = [];
const found = files(dist).sort();
if (JSON.stringify(found) !== JSON.stringify(expected)) {
  problems.push(`dist holds ${found.join(", ")}; expected exactly ${expected.join(", ")}`);
}

const html = readFileSync(join(dist, "index.html"), "utf8");
const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
if (scripts.length !== 1 || !/src="\/assets\/index-CC2B2PUI\.js"/.test(scripts[0][1]) || scripts[0][2].trim() !== "") {
  problems.push("index.html must load /assets/index-CC2B2PUI.js as its only script, with no inline script");
}
if (!/<link\b[^>]*href="\/assets\/index-CZvx_Jm1\.css"/.test(html)) {
  problems.push("index.html must link /assets/index-CZvx_Jm1.css");
}
for (const name of expected) {
  const text = readFileSync(join(dist, name), "utf8");
  if (/(?:src|href)=["']?(?:https?:)?\/\//.test(text) || /@import\s+url\(\s*["']?https?:/.test(text)) {
    problems.push(`${name} refers to an outside address`);
  }
}

if (problems.length > 0) {
  console.error(`check-dist: ${problems.join("\n")}`);
  process.exit(1);
}
