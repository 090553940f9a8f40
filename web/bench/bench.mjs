// The npm package against proj4js (npm proj4, its exact transverse Mercator,
// with the zones' definitions written from the package's own zone table),
// side by side in one process on the same 10^6 points, forward and inverse:
// in Node, and in Debian's Chromium (headless, the page made here from the
// two libraries' files, no network).
//
//   node web/bench/bench.mjs [--points N] [--repeats R] [--no-browser]
//
// Prints a Markdown table per runtime: nanoseconds per point (median of the
// repetitions, which run in turns) and proj4js's time over each.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import v8 from "node:v8";
import vm from "node:vm";

const { values: opt } = parseArgs({
  options: {
    points: { type: "string", default: "1000000" },
    repeats: { type: "string", default: "5" },
    "no-browser": { type: "boolean", default: false },
  },
});
const here = fileURLToPath(new URL(".", import.meta.url));
const root = resolve(here, "../..");
const npmDir = process.env.GEXO_NPM_DIR || join(root, "build/wasm/web/npm");

// The benchmark itself: runs in Node and, as text, in the browser. gexo is
// the package's API, proj4 proj4js, collect the engine's garbage collector;
// returns rows of { name, ns }.
function measure(gexo, proj4, n, repeats, collect) {
  // Zone IX of the library's table; the scale factor the library gives on
  // the central meridian; GRS80's axis and flattening from its table.
  const zone = gexo.zones[9 - 1];
  const k = gexo.scale(zone.originLatitude, zone.originLongitude, zone.number);
  const grs80 = gexo.ellipsoids[gexo.parseDatum("grs80").code];
  const ellps = `+a=${grs80.a} +rf=${grs80.inverseFlattening}`;
  const definition =
    `+proj=tmerc +lat_0=${zone.originLatitude} +lon_0=${zone.originLongitude} ` +
    `+k=${k} +x_0=0 +y_0=0 ${ellps} +units=m +no_defs`;
  const p = proj4(`+proj=longlat ${ellps} +no_defs`, definition);
  // Points within 2 degrees of zone IX's origin, a fixed sequence.
  let s = 1;
  const rnd = () => ((s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const lat = new Float64Array(n);
  const lon = new Float64Array(n);
  for (let i = 0; i < n; ++i) {
    lat[i] = zone.originLatitude - 1 + 2 * rnd();
    lon[i] = zone.originLongitude - 1 + 2 * rnd();
  }
  const { x, y } = gexo.forward(lat, lon, 9);
  const a = new Float64Array(n);
  const b = new Float64Array(n);
  const cases = {
    "proj4js forward": () => {
      for (let i = 0; i < n; ++i) {
        const r = p.forward([lon[i], lat[i]]);
        a[i] = r[1];
        b[i] = r[0];
      }
    },
    "gexo exact forward, Float64Array": () => gexo.forward(lat, lon, 9, { out: { x: a, y: b } }),
    "gexo fast forward, Float64Array": () => gexo.forward(lat, lon, 9, { method: "fast", out: { x: a, y: b } }),
    "gexo exact forward, one point a call": () => {
      for (let i = 0; i < n; ++i) {
        const r = gexo.forward(lat[i], lon[i], 9);
        a[i] = r.x;
        b[i] = r.y;
      }
    },
    "proj4js inverse": () => {
      for (let i = 0; i < n; ++i) {
        const r = p.inverse([y[i], x[i]]);
        a[i] = r[1];
        b[i] = r[0];
      }
    },
    "gexo exact inverse, Float64Array": () => gexo.inverse(x, y, 9, { out: { lat: a, lon: b } }),
    "gexo fast inverse, Float64Array": () => gexo.inverse(x, y, 9, { method: "fast", out: { lat: a, lon: b } }),
    "gexo exact inverse, one point a call": () => {
      for (let i = 0; i < n; ++i) {
        const r = gexo.inverse(x[i], y[i], 9);
        a[i] = r.lat;
        b[i] = r.lon;
      }
    },
  };
  // How far proj4js's results are from gexo's (metres, forward).
  cases["proj4js forward"]();
  let worst = 0;
  for (let i = 0; i < n; ++i) worst = Math.max(worst, Math.abs(a[i] - x[i]), Math.abs(b[i] - y[i]));
  const times = Object.fromEntries(Object.keys(cases).map((k) => [k, []]));
  for (let r = 0; r < repeats; ++r) {
    // in turns, the order shifted each time
    const names = Object.keys(cases);
    for (let k = 0; k < names.length; ++k) {
      const name = names[(k + r) % names.length];
      // Each case from a collected heap: proj4js makes two arrays a point,
      // whose collection would otherwise run during the next case's time.
      collect();
      const t0 = performance.now();
      cases[name]();
      times[name].push(((performance.now() - t0) * 1e6) / n);
    }
  }
  const median = (v) => v.slice().sort((u, w) => u - w)[Math.floor(v.length / 2)];
  return { rows: Object.entries(times).map(([name, v]) => ({ name, ns: median(v) })), worst };
}

function table(title, { rows, worst }) {
  const ns = Object.fromEntries(rows.map((r) => [r.name, r.ns]));
  const lines = [`${title}`, "", "| | ns/point | proj4js ÷ this |", "|---|---|---|"];
  for (const r of rows) {
    const peer = r.name.includes("forward") ? ns["proj4js forward"] : ns["proj4js inverse"];
    lines.push(`| ${r.name} | ${r.ns.toFixed(1)} | ${(peer / r.ns).toFixed(2)} |`);
  }
  lines.push("", `(proj4js's forward within ${worst.toExponential(1)} m of gexo's exact one on these points)`, "");
  return lines.join("\n");
}

const n = Number(opt.points);
const repeats = Number(opt.repeats);
const gexo = await import(pathToFileURL(join(npmDir, "index.js")).href);
const proj4 = (await import("proj4")).default;
v8.setFlagsFromString("--expose-gc");
const gc = vm.runInNewContext("gc");
console.log(table(`Node ${process.version}, ${n} points, zone IX, GRS80:`, measure(gexo, proj4, n, repeats, gc)));

if (!opt["no-browser"]) {
  const { open } = await import("../tests/browser.js");
  const b = await open({ url: "about:blank", flags: ["--js-flags=--expose-gc"] });
  try {
    // The package's index.js and wasm.js as one classic script, proj4js's
    // browser build, then the benchmark.
    const wasm = readFileSync(join(npmDir, "wasm.js"), "utf8").replace(/^export default /m, "const wasmBase64 = ");
    const index = readFileSync(join(npmDir, "index.js"), "utf8")
      .replace(/^import wasmBase64 from .*$/m, "")
      .replace(/^export const \{[^}]*\} = api;$/m, "window.gexo = api;");
    const proj = readFileSync(join(here, "../node_modules/proj4/dist/proj4.js"), "utf8");
    await b.page.setContent("<!doctype html><title>bench</title>");
    await b.page.addScriptTag({ content: proj });
    await b.page.addScriptTag({ type: "module", content: `${wasm}\n${index}\nwindow.gexoReady = true;` });
    await b.page.waitForFunction(() => window.gexoReady === true);
    const result = await b.page.evaluate(
      ([source, points, reps]) =>
        new Function(`return (${source})`)()(window.gexo, window.proj4, points, reps, () => window.gc()),
      [measure.toString(), n, repeats],
    );
    const version = await b.page.evaluate(() => navigator.userAgent.match(/Chrom(e|ium)\/[\d.]+/)[0]);
    console.log(table(`${version} (headless), ${n} points, zone IX, GRS80:`, result));
  } finally {
    await b.close();
  }
}
