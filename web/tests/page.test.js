// The page in a real browser (Debian's Chromium, headless): opened from a
// folder (file://) and from a static server; one point typed, its values
// read and compared with the library's and with what the gexo command
// prints; a Shift_JIS survey file with a zone column converted and the
// download compared byte for byte with the command's output for the command
// line the page shows; bad files; the keyboard alone; the requests the page
// makes; screenshots at desktop and phone sizes (build/wasm/web/screenshots).
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { pathToFileURL } from "node:url";
import { gexo, open, pageDir, pageFile, root, shotDir } from "./browser.js";

const lib = await import(pathToFileURL(join(root, process.env.GEXO_NPM_DIR || "build/wasm/web/npm", "index.js")).href);

const work = mkdtempSync(join(tmpdir(), "gexo-page-"));
after(() => rmSync(work, { recursive: true, force: true }));
mkdirSync(shotDir, { recursive: true });

// The command's own output for the arguments given (one-shot values).
function native(args) {
  return execFileSync(gexo, args, { encoding: "utf8" }).trim().split(/\s+/);
}

// The page's own file, and Blobs it made (its worker, its downloads): nothing
// else may be asked for.
function onlyOwnRequests(requests, own) {
  const others = requests.filter((u) => u !== own && !u.startsWith("blob:"));
  assert.deepEqual(others, [], "requests beyond the page's own file");
}

async function pointResult(page) {
  await page.waitForFunction(() => {
    const a = document.getElementById("r-a").textContent;
    const m = document.getElementById("point-message").textContent;
    return a !== "" || m !== "";
  });
  return page.evaluate(() => ({
    values: ["r-a", "r-b", "r-c", "r-k"].map((id) => document.getElementById(id).textContent),
    message: document.getElementById("point-message").textContent,
    command: document.getElementById("point-command").textContent,
  }));
}

async function typePoint(page, a, b) {
  await page.evaluate(() => {
    for (const id of ["r-a", "r-b", "r-c", "r-k", "point-message"]) document.getElementById(id).textContent = "";
  });
  await page.fill("#p-a", a);
  await page.fill("#p-b", b);
  await page.press("#p-b", "Enter");
  return pointResult(page);
}

test("one point from file://: the values the library gives and the command prints", async () => {
  const b = await open({ locale: "en-US" });
  try {
    const { page } = b;
    // Japanese spellings of the command's grammar, decimal output.
    const r = await typePoint(page, "36°06′13.58925″", "140°05′16.27815″");
    assert.equal(r.message, "");
    const lat = 36 + 6 / 60 + 13.58925 / 3600;
    const lon = 140 + 5 / 60 + 16.27815 / 3600;
    const c = lib.forward(lat, lon, 9);
    assert.deepEqual(r.values.slice(0, 2), [c.x.toFixed(4), c.y.toFixed(4)]);
    assert.equal(r.values[2], lib.convergence(lat, lon, 9).toFixed(9));
    assert.equal(r.values[3], lib.scale(lat, lon, 9).toFixed(9));
    assert.deepEqual(r.values, native(["forward", "-z", "9", "-d", "jgd2011", "-c", "-k", "36°06′13.58925″", "140°05′16.27815″"]));
    assert.equal(r.command, "gexo forward -z 9 -d jgd2011 -c -k '36°06′13.58925″' '140°05′16.27815″'");

    // Inverse, another zone and datum, sexagesimal out, the survey sign.
    await page.check('input[name="dir"][value="inverse"]');
    await page.selectOption("#p-zone", "13");
    await page.selectOption("#p-datum", "tokyo");
    await page.selectOption("#p-angles", "dms");
    await page.selectOption("#p-sign", "survey");
    const i = await typePoint(page, "-110806.2146", "61142.3568");
    const args = ["inverse", "-z", "13", "-d", "tokyo", "-c", "-k", "--angles", "dms", "--convergence-sign", "survey", "--", "-110806.2146", "61142.3568"];
    assert.deepEqual(i.values, native(args));
    assert.match(i.values[0], /^43°00′00\.\d{5}″$/);
    const g = lib.inverse(-110806.2146, 61142.3568, 13, { datum: "tokyo" });
    assert.ok(Math.abs(g.lat - 43) < 1e-8 && Math.abs(g.lon - 145) < 1e-8);

    // A bad value: the command's message, and no number shown.
    await page.check('input[name="dir"][value="forward"]');
    const bad = await typePoint(page, "36°60′", "140");
    assert.match(bad.message, /minutes of 60 or more/);
    assert.deepEqual(bad.values, ["", "", "", ""]);
    const word = await typePoint(page, "north", "140");
    assert.match(word.message, /not a number or an angle/);
    assert.deepEqual(word.values, ["", "", "", ""]);
    // and the page goes on
    const again = await typePoint(page, "36.5", "140");
    assert.deepEqual(again.values, native(["forward", "-z", "13", "-d", "tokyo", "-c", "-k", "--angles", "dms", "--convergence-sign", "survey", "36.5", "140"]));
    assert.deepEqual(b.errors, []);
    onlyOwnRequests(b.requests, pathToFileURL(pageFile).href);
  } finally {
    await b.close();
  }
});

// A surveyor's file as a Japanese spreadsheet saves it: Shift_JIS (CP932),
// CRLF, a zone column in several spellings, kanji names (髙 is one of IBM's
// extensions), sexagesimal angles, and a bad row.
const SURVEY = [
  "点名,緯度,経度,系",
  "筑波,36°06′13.58925″,140°05′16.27815″,9",
  "東京,35.6895,139.6917,Ⅸ",
  "札幌,43.0621,141.3544,第12系",
  "那覇,26.2124,127.6809,15",
  "悪い行,36°60′,140,9",
  "髙橋,35.0,135.0,6",
  "",
].join("\r\n");

function cp932(text, name) {
  const path = join(work, name);
  writeFileSync(join(work, "utf8.tmp"), text);
  writeFileSync(path, execFileSync("iconv", ["-f", "UTF-8", "-t", "CP932", join(work, "utf8.tmp")]));
  return path;
}

// Converts the file on the page with the options set; returns the
// download's bytes, the page's log and message, and its command line.
async function convertFile(page, path, setOptions = async () => {}) {
  await page.setInputFiles("#file", path);
  await page.waitForSelector("#preview:not([hidden]), #file-message:not(:empty)");
  await setOptions(page);
  const command = await page.textContent("#file-command");
  await page.click("#run");
  await page.waitForSelector("#download-box:not([hidden])", { timeout: 120000 });
  const download = page.waitForEvent("download");
  await page.click("#download");
  const d = await download;
  const bytes = readFileSync(await d.path());
  const log = await page.$$eval("#file-log li", (l) => l.map((e) => e.textContent));
  return { bytes, log, command, name: d.suggestedFilename(), message: await page.textContent("#file-message") };
}

// The command line the page shows, run by the native command in the file's
// folder: its output file and its standard error.
// out: the output file's name (the download's).
function runShown(command, out) {
  assert.match(command, /^gexo (forward|inverse) /);
  const r = spawnSync("bash", ["-c", `gexo() { "${gexo}" "$@"; }; ${command}`], { cwd: work, encoding: "utf8" });
  return { bytes: readFileSync(join(work, out)), stderr: r.stderr.trim().split("\n"), status: r.status };
}

test("a Shift_JIS survey file with a zone column: the download is the command's output", async () => {
  const path = cp932(SURVEY, "survey.csv");
  const b = await open({ locale: "ja-JP" });
  try {
    const { page } = b;
    // The preview: the command's own output for the first rows, decoded.
    await page.setInputFiles("#file", path);
    await page.waitForSelector("#preview:not([hidden])");
    const head = await page.$$eval("#preview-table tr:first-child th", (c) => c.map((e) => e.textContent));
    assert.deepEqual(head, ["点名", "緯度", "経度", "系", "X_north", "Y_east"]);
    assert.match(await page.textContent("#file-info"), /survey\.csv.*Shift_JIS/);

    const r = await convertFile(page, path, async (p) => {
      await p.check("#f-c");
      await p.check("#f-k");
    });
    assert.equal(r.name, "survey_xy.csv");
    assert.equal(r.command, "gexo forward -d jgd2011 -c -k -i survey.csv -o survey_xy.csv");
    const want = runShown(r.command, r.name);
    assert.equal(want.status, 1); // the bad row
    assert.ok(r.bytes.equals(want.bytes), "the download differs from the command's output");
    assert.ok(r.bytes.includes(Buffer.from([0xfb, 0xfc])) || r.bytes.includes(Buffer.from([0xed, 0xe0]))); // 髙, as read
    // bad rows reported as the command reports them
    assert.deepEqual(r.log, want.stderr);
    assert.match(r.log[0], /^survey\.csv:6:\d+: error: latitude '36°60′' has minutes of 60 or more$/);

    // Other options: inverse of the result's X and Y, UTF-8 out, sexagesimal.
    const xy = join(work, "survey_xy.csv");
    writeFileSync(xy, want.bytes);
    const inv = await convertFile(page, xy, async (p) => {
      await p.check('input[name="fdir"][value="inverse"]');
      await p.uncheck("#f-c");
      await p.uncheck("#f-k");
      await p.selectOption("#f-angles", "dms");
      await p.selectOption("#f-output-encoding", "utf-8");
      await p.selectOption("#f-col-a", "X_north");
      await p.selectOption("#f-col-b", "Y_east");
    });
    const wantInv = runShown(inv.command, inv.name);
    assert.match(inv.command, /--columns X_north,Y_east/);
    assert.ok(inv.bytes.equals(wantInv.bytes), "the inverse's download differs from the command's output");
    assert.match(inv.bytes.toString("utf8"), /筑波,.*,36°06′13\.58925″,140°05′16\.27815″/);

    // A title above the header, skipped as the command skips it.
    const titled = await convertFile(page, cp932(`基準点成果表（令和6年）\r\n${SURVEY}`, "titled.csv"), async (p) => {
      await p.check('input[name="fdir"][value="forward"]');
      await p.selectOption("#f-angles", "decimal");
      await p.selectOption("#f-output-encoding", "same");
      await p.fill("#f-skip", "1");
      await p.dispatchEvent("#f-skip", "change");
    });
    assert.match(titled.command, /--skip-lines 1 /);
    assert.ok(titled.bytes.equals(runShown(titled.command, titled.name).bytes));
    assert.deepEqual(b.errors, []);
    onlyOwnRequests(b.requests, pathToFileURL(pageFile).href);
    await page.screenshot({ path: join(shotDir, "desktop-ja-file.png"), fullPage: true });
  } finally {
    await b.close();
  }
});

// Drops the file on the element as a person drags it there from a folder.
async function dropFile(page, selector, path) {
  const dataTransfer = await page.evaluateHandle(
    ([bytes, name]) => {
      const dt = new DataTransfer();
      dt.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name));
      return dt;
    },
    [readFileSync(path).toString("base64"), basename(path)],
  );
  await page.dispatchEvent(selector, "dragover", { dataTransfer });
  await page.dispatchEvent(selector, "drop", { dataTransfer });
}

test("a Shift_JIS file dropped on the page: the download is the command's output", async () => {
  const path = cp932(SURVEY, "dropped.csv");
  const b = await open({ locale: "ja-JP" });
  try {
    const { page } = b;
    await dropFile(page, "#drop", path);
    await page.waitForSelector("#preview:not([hidden])");
    assert.match(await page.textContent("#file-info"), /dropped\.csv.*Shift_JIS/);
    const command = await page.textContent("#file-command");
    assert.equal(command, "gexo forward -d jgd2011 -i dropped.csv -o dropped_xy.csv");
    await page.click("#run");
    await page.waitForSelector("#download-box:not([hidden])");
    const download = page.waitForEvent("download");
    await page.click("#download");
    const bytes = readFileSync(await (await download).path());
    assert.ok(bytes.equals(runShown(command, "dropped_xy.csv").bytes), "the download differs from the command's output");
    assert.deepEqual(b.errors, []);
    onlyOwnRequests(b.requests, pathToFileURL(pageFile).href);
  } finally {
    await b.close();
  }
});

test("bad files: a clear message each, and the page goes on working", async () => {
  const files = {
    "empty.csv": Buffer.alloc(0),
    "noise.csv": Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919 + 13) % 256)),
    "unicode.csv": Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("lat,lon\r\n36,140\r\n", "utf16le")]),
    "long.csv": Buffer.from(`lat,lon\n${"1".repeat(2 * 1024 * 1024)}\n36.1,140.1\n`),
  };
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(work, name), bytes);
  const b = await open({ locale: "en-US" });
  try {
    const { page } = b;
    // empty: said before anything runs
    await page.setInputFiles("#file", join(work, "empty.csv"));
    await page.waitForSelector("#file-message:not(:empty)");
    assert.match(await page.textContent("#file-message"), /empty\.csv is empty/);
    assert.equal(await page.isDisabled("#run"), true);

    // UTF-16: the command's reason, and nothing to download
    await page.setInputFiles("#file", join(work, "unicode.csv"));
    await page.waitForSelector("#preview:not([hidden]), #file-message:not(:empty)");
    await page.selectOption("#f-zone", "9");
    await page.click("#run");
    await page.waitForFunction(() => /UTF-16/.test(document.getElementById("file-message").textContent));
    assert.match(await page.textContent("#file-message"), /unicode\.csv: the file is UTF-16/);
    assert.equal(await page.isHidden("#download-box"), true);

    // bytes that are no text, given a zone: every row bad, as the command says
    const noise = await convertFile(page, join(work, "noise.csv"), (p) => p.selectOption("#f-zone", "9"));
    const wantNoise = runShown(noise.command, noise.name);
    assert.ok(noise.bytes.equals(wantNoise.bytes));
    assert.deepEqual(noise.log, wantNoise.stderr);
    assert.match(noise.message, /rows failed/);

    // a line of 2 MB: a bad row, copied through; the next line converted
    const long = await convertFile(page, join(work, "long.csv"), (p) => p.selectOption("#f-zone", "9"));
    assert.ok(long.bytes.equals(runShown(long.command, long.name).bytes));
    assert.match(long.log.join("\n"), /long\.csv:2:1: error: the line is longer than 1 MiB: not converted/);

    // and a good file after all that, with a name a shell must quote
    const good = await convertFile(page, cp932(SURVEY, "O'Brien survey.csv"));
    assert.match(good.command, /-i 'O'\\''Brien survey\.csv' -o 'O'\\''Brien survey_xy\.csv'$/);
    assert.ok(good.bytes.equals(runShown(good.command, good.name).bytes));
    assert.deepEqual(b.errors, []);
    onlyOwnRequests(b.requests, pathToFileURL(pageFile).href);
  } finally {
    await b.close();
  }
});

test("the keyboard alone: tab to the fields, type, Enter", async () => {
  const b = await open({ locale: "en-US" });
  try {
    const { page } = b;
    let focused = "";
    for (let i = 0; i < 20 && focused !== "p-a"; ++i) {
      await page.keyboard.press("Tab");
      focused = await page.evaluate(() => document.activeElement.id);
    }
    assert.equal(focused, "p-a");
    await page.keyboard.type("36.103774791666666");
    await page.keyboard.press("Tab");
    await page.keyboard.type("140.08785504166664");
    await page.keyboard.press("Enter");
    const r = await pointResult(page);
    assert.deepEqual(r.values.slice(0, 2), ["11543.6883", "22916.2436"]);
    // the focus is visible (an outline of its own)
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(outline, "none");
  } finally {
    await b.close();
  }
});

test("from a static server: the same page, no request beyond its own", async () => {
  const html = readFileSync(join(pageDir, "index.html"));
  const server = createServer((req, res) => {
    if (req.url === "/" || req.url === "/index.html") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(html);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const b = await open({ url, locale: "ja-JP" });
  try {
    const r = await typePoint(b.page, "36.103774791666666", "140.08785504166664");
    assert.deepEqual(r.values.slice(0, 2), ["11543.6883", "22916.2436"]);
    assert.equal(await b.page.getAttribute("html", "lang"), "ja");
    onlyOwnRequests(b.requests, url);
  } finally {
    await b.close();
    server.close();
  }
});

test("screenshots at desktop and phone sizes, Japanese and English", async () => {
  for (const [name, viewport, locale] of [
    ["desktop-en", { width: 1280, height: 900 }, "en-US"],
    ["phone-ja", { width: 390, height: 844 }, "ja-JP"],
    ["phone-en", { width: 390, height: 844 }, "en-US"],
  ]) {
    const b = await open({ locale, viewport });
    try {
      const r = await typePoint(b.page, "36°06′13.58925″", "140°05′16.27815″");
      assert.equal(r.values[0], "11543.6883");
      await b.page.setInputFiles("#file", cp932(SURVEY, "survey.csv"));
      await b.page.waitForSelector("#preview:not([hidden])");
      // nothing wider than the screen but the preview's own scrolling box
      const wide = await b.page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
      assert.equal(wide, false, `${name}: the page is wider than the screen`);
      await b.page.screenshot({ path: join(shotDir, `${name}.png`), fullPage: true });
    } finally {
      await b.close();
    }
  }
});

test("10^6 rows: the page stays responsive, the worker's memory does not grow with the file", async () => {
  let seed = 7;
  const rnd = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const lines = ["点名,緯度,経度,系"];
  for (let i = 0; i < 1e6; ++i) {
    lines.push(`P${i},${(24 + 22 * rnd()).toFixed(9)},${(123 + 30 * rnd()).toFixed(9)},${1 + Math.floor(19 * rnd())}`);
  }
  const path = join(work, "million.csv");
  writeFileSync(path, lines.join("\r\n") + "\r\n");
  const b = await open({ locale: "en-US" });
  try {
    const { page } = b;
    // The longest the page's own thread is kept from running, while it converts.
    await page.evaluate(() => {
      window.longestGap = 0;
      let last = performance.now();
      window.gapTimer = setInterval(() => {
        const now = performance.now();
        window.longestGap = Math.max(window.longestGap, now - last);
        last = now;
      }, 20);
    });
    // Cancelled on the way, then run to the end.
    await page.setInputFiles("#file", path);
    await page.waitForSelector("#preview:not([hidden])");
    await page.click("#run");
    await page.waitForFunction(() => document.getElementById("progress").value > 0);
    await page.click("#cancel");
    await page.waitForFunction(() => /Cancelled/.test(document.getElementById("file-message").textContent));
    assert.equal(await page.isHidden("#download-box"), true);
    const started = Date.now();
    const r = await convertFile(page, path, (p) => p.check("#f-en"));
    const seconds = (Date.now() - started) / 1000;
    const gap = await page.evaluate(() => {
      clearInterval(window.gapTimer);
      return window.longestGap;
    });
    const memory = Number(await page.getAttribute("#progress", "data-worker-memory"));
    const want = runShown(r.command, r.name);
    const a = r.bytes.toString().split("\n");
    const w = want.bytes.toString().split("\n");
    assert.equal(a.length, w.length);
    const differ = a.filter((l, i) => l !== w[i]).length;
    console.log(
      `10^6 rows on the page: ${seconds.toFixed(1)} s; longest pause of the page ${gap.toFixed(0)} ms; ` +
        `the worker's memory ${(memory / 2 ** 20).toFixed(1)} MiB for a ${(lines.join("").length / 2 ** 20).toFixed(0)} MiB file; ` +
        `${differ} lines differ from the command's`,
    );
    assert.ok(differ <= 20, `${differ} lines differ from the command's output`);
    // Converted on the page's own thread, it would stand still for most of
    // the conversion; the pauses it has (starting the worker, the download)
    // are a small part of it however busy the machine (0.5 s of 11 here,
    // 1.2 s of 12 under a load of 30 on 8 cores).
    assert.ok(gap < (seconds * 1000) / 4, `the page stood still for ${gap} ms of the conversion's ${seconds} s`);
    assert.ok(memory < 32 * 2 ** 20, `the worker's memory grew to ${memory} bytes`);
  } finally {
    await b.close();
  }
});
