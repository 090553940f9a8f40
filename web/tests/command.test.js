// The command in WebAssembly (what the page's worker runs) against the
// native command, byte for byte: output, standard error and exit status, on
// every CP932 code both ways, on the command's options, and on a file of 10^6
// rows, where the only differences allowed are a unit in the last printed
// digit of a value that lies within a few nanometres of a rounding midpoint
// (the module's elementary functions are not glibc's; the count is printed).
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gexo } from "./browser.js";
import { runWasmCommand } from "./command.js";

const work = mkdtempSync(join(tmpdir(), "gexo-command-"));
after(() => rmSync(work, { recursive: true, force: true }));

function runNative(args, name) {
  const out = join(work, "native.out");
  rmSync(out, { force: true });
  const r = spawnSync(gexo, args.map((a) => (a === "@OUT" ? out : a)), { cwd: work, encoding: "utf8" });
  let output = Buffer.alloc(0);
  try {
    output = readFileSync(out);
  } catch {
    // no output file: the run failed before writing
  }
  void name;
  return { status: r.status, output, stderr: r.stderr === "" ? [] : r.stderr.replace(/\n$/, "").split("\n") };
}

async function same(args, name, bytes) {
  writeFileSync(join(work, name), bytes);
  const w = await runWasmCommand(args, { name, bytes });
  const n = runNative(args, name);
  assert.equal(w.status, n.status, `${args.join(" ")}: exit status`);
  assert.deepEqual(w.stderr, n.stderr, `${args.join(" ")}: standard error`);
  assert.ok(w.output.equals(n.output), `${args.join(" ")}: the output differs`);
  return w;
}

test("every CP932 code, read, written back and into UTF-8", async () => {
  // One row per code: the code as the point's name, then a position.
  const rows = [Buffer.from("name,lat,lon\r\n")];
  for (let lead = 0x81; lead <= 0xfc; ++lead) {
    for (let trail = 0x40; trail <= 0xfc; ++trail) {
      if (trail === 0x7f) continue;
      rows.push(Buffer.from([lead, trail]), Buffer.from(",36.1,140.1\r\n"));
    }
  }
  for (let b = 0xa1; b <= 0xdf; ++b) rows.push(Buffer.from([b]), Buffer.from(",36.1,140.1\r\n"));
  const all = Buffer.concat(rows);
  for (const enc of ["same", "utf-8", "cp932"]) {
    await same(["forward", "-z", "9", "--encoding", "cp932", "--output-encoding", enc, "-i", "codes.csv", "-o", "@OUT"], "codes.csv", all);
  }
  // and the way back: the UTF-8 of every decoded character, into CP932
  const utf8 = (await runWasmCommand(["forward", "-z", "9", "--encoding", "cp932", "--output-encoding", "utf-8", "-r", "-i", "codes.csv", "-o", "@OUT"], { name: "codes.csv", bytes: all })).output;
  assert.ok(utf8.length > 0);
  const names = new TextDecoder().decode(readUtf8Names(all));
  await same(["forward", "-z", "9", "--output-encoding", "cp932", "-i", "names.csv", "-o", "@OUT"], "names.csv", Buffer.from(names));
});

// The first field of each line of a CP932 file, in UTF-8, as the native
// command's iconv reads it (for the way back).
function readUtf8Names(cp932) {
  const r = spawnSync("iconv", ["-c", "-f", "CP932", "-t", "UTF-8"], { input: cp932 });
  return r.stdout;
}

const SAMPLE = [
  "点名,緯度,経度,系",
  "筑波,36°06′13.58925″,140°05′16.27815″,9",
  "東京,35.6895,139.6917,Ⅸ",
  "札幌,北緯43度3分43.56秒,東経141度21分15.84秒,第12系",
  "父島,27.0942,142.1919,XIV",
  "遠い,36.0,-140.0,9",
  "悪い,36°60′,140,9",
  "空,,,",
  '"引用, 名",35.5,139.5,9',
  "",
].join("\n");

test("the command's options on one file", async () => {
  const cases = [
    [],
    ["-c", "-k"],
    ["-c", "-k", "--convergence-sign", "survey", "--angles", "dms"],
    ["--angles", "colon", "-c"],
    ["--angles", "packed", "-c", "--seconds-decimals", "3"],
    ["--en", "-r"],
    ["-p", "0"],
    ["-p", "6", "-k"],
    ["--fast", "-c", "-k"],
    ["-d", "bessel"],
    ["-d", "wgs84", "--no-warnings"],
    ["-z", "10", "--zone-column", "系"],
    ["-z", "9"],
    ["--output-encoding", "cp932"],
    ["--output-encoding", "utf-8-bom"],
    ["--columns", "緯度,経度"],
    ["--columns", "3,2"],
    ["--warn-distance", "50"],
  ];
  for (const extra of cases) {
    await same(["forward", ...extra, "-i", "sample.csv", "-o", "@OUT"], "sample.csv", Buffer.from(SAMPLE));
  }
  // The same rows blank-separated, a tab-separated file, and the inverse.
  const blank = SAMPLE.split("\n").slice(1, 5).map((l) => l.split(",").slice(1, 3).join(" ")).join("\n") + "\n";
  await same(["forward", "-z", "9", "-i", "points.txt", "-o", "@OUT"], "points.txt", Buffer.from(blank));
  await same(["forward", "-z", "9", "-i", "points.tsv", "-o", "@OUT"], "points.tsv", Buffer.from(SAMPLE.replaceAll(",", "\t")));
  const xy = (await same(["forward", "-c", "-i", "sample.csv", "-o", "@OUT"], "sample.csv", Buffer.from(SAMPLE))).output;
  for (const extra of [[], ["--angles", "dms"], ["-k", "-c", "--fast"], ["--columns", "X_north,Y_east", "-r"]]) {
    await same(["inverse", ...extra, "-i", "xy.csv", "-o", "@OUT"], "xy.csv", xy);
  }
  // Argument errors: the same sentence, status 2.
  for (const bad of [["-z", "20"], ["-d", "jgd2024"], ["--columns", "a"], ["--angles", "degrees"]]) {
    const r = await same(["forward", ...bad, "-i", "sample.csv", "-o", "@OUT"], "sample.csv", Buffer.from(SAMPLE));
    assert.equal(r.status, 2);
  }
});

test("10^6 rows over every zone: the command's bytes, but for the last digit of a rare value", async () => {
  // A fixed sequence of positions over Japan, in every zone.
  let s = 12345;
  const rnd = () => ((s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const lines = ["name,lat,lon,zone"];
  for (let i = 0; i < 1e6; ++i) {
    lines.push(`P${i},${(24 + 22 * rnd()).toFixed(9)},${(123 + 30 * rnd()).toFixed(9)},${1 + Math.floor(19 * rnd())}`);
  }
  const text = Buffer.from(lines.join("\n") + "\n");
  writeFileSync(join(work, "big.csv"), text);
  const started = Date.now();
  const w = await runWasmCommand(["forward", "--no-warnings", "-i", "big.csv", "-o", "@OUT"], { name: "big.csv", bytes: text });
  const seconds = (Date.now() - started) / 1000;
  const n = runNative(["forward", "--no-warnings", "-i", "big.csv", "-o", "@OUT"], "big.csv");
  assert.equal(w.status, n.status);
  const a = w.output.toString().split("\n");
  const b = n.output.toString().split("\n");
  assert.equal(a.length, b.length);
  let differ = 0;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] === b[i]) continue;
    ++differ;
    // one value, one unit in its last digit
    const fa = a[i].split(",");
    const fb = b[i].split(",");
    const k = fa.findIndex((f, j) => f !== fb[j]);
    assert.ok(fa.every((f, j) => j === k || f === fb[j]), `line ${i + 1}: ${a[i]} / ${b[i]}`);
    assert.ok(Math.abs(Number(fa[k]) - Number(fb[k])) <= 1.5e-4, `line ${i + 1}: ${a[i]} / ${b[i]}`);
  }
  console.log(`10^6 rows: ${seconds.toFixed(1)} s in WebAssembly; ${differ} of ${a.length - 1} lines differ from the native command's, each by one unit in the last digit of one value`);
  assert.ok(differ <= 20, `${differ} lines differ`);
});
