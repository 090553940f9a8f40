// Debian's Chromium, headless, driven by playwright-core (which downloads no
// browser of its own), each time with a fresh profile and the flags that keep
// it from reaching for the network by itself; and a log of every request the
// page makes.
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
export const pageDir = process.env.GEXO_PAGE_DIR || join(root, "build/wasm/web/page");
export const pageFile = join(pageDir, "index.html");
export const shotDir = process.env.GEXO_SHOT_DIR || join(root, "build/wasm/web/screenshots");
export const gexo = process.env.GEXO_NATIVE_COMMAND || join(root, "build/ci/bin/gexo");

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Opens a browser with a page; returns { page, requests, errors, close }.
// requests: every URL the page and its workers asked for. flags: more of
// Chromium's command-line flags.
export async function open({ locale = "en-US", viewport = { width: 1280, height: 900 }, url, flags = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "gexo-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.GEXO_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [...FLAGS, ...flags],
    locale,
    viewport,
    acceptDownloads: true,
    serviceWorkers: "block",
  });
  const requests = [];
  const errors = [];
  context.on("request", (r) => requests.push(r.url()));
  const page = context.pages()[0] || (await context.newPage());
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  await page.goto(url || `file://${pageFile}`);
  return {
    page,
    requests,
    errors,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
