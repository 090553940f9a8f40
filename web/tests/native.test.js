// The WebAssembly build's exact results against the native Linux build's:
// the published check values (tests/support/cases.h) and 10^6 random points
// over every zone and datum, bit for bit where they agree, and the largest
// difference where they do not (the module uses emscripten's C library,
// whose elementary functions are not glibc's: a last-bit difference in a
// sine moves a coordinate by a fraction of a nanometre).
//
// GEXO_NATIVE_REFERENCE: the native gexo_web_reference (tests/web), by
// default build/ci/bin/gexo_web_reference; GEXO_WEB_POINTS: how many random
// points (10^6). Prints the counts; fails beyond 1e-8 m.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const npmDir = process.env.GEXO_NPM_DIR || join(root, "build/wasm/web/npm");
const native = process.env.GEXO_NATIVE_REFERENCE || join(root, "build/ci/bin/gexo_web_reference");
const count = Number(process.env.GEXO_WEB_POINTS || 1e6);
const gexo = await import(pathToFileURL(join(npmDir, "index.js")).href);

const bits = new BigUint64Array(1);
const f64 = new Float64Array(bits.buffer);
function same(a, b) {
  f64[0] = a;
  const x = bits[0];
  f64[0] = b;
  return x === bits[0];
}

// Metres on the ground per degree of latitude (an upper bound, GRS80's
// largest radius of curvature), for differences of latitude and longitude.
const METRES_PER_DEGREE = (6399593.6 * Math.PI) / 180;

test("the published check values", () => {
  const cases = JSON.parse(execFileSync(native, ["cases"], { encoding: "utf8" }));
  let identical = 0;
  let worst = 0;
  for (const c of cases) {
    const r = gexo.forward(c.lat, c.lon, c.zone, { datum: c.datum });
    if (same(r.x, c.x) && same(r.y, c.y)) ++identical;
    worst = Math.max(worst, Math.abs(r.x - c.x), Math.abs(r.y - c.y));
  }
  console.log(`check values: ${identical} of ${cases.length} bit-identical; largest difference ${worst.toExponential(2)} m`);
  assert.ok(worst <= 1e-8, `largest difference ${worst} m`);
});

test(`${count} random points over every zone and datum`, () => {
  // A fixed sequence (xorshift), so that every run compares the same points.
  let s = 0x9e3779b97f4a7c15n;
  const next = () => {
    s ^= (s << 13n) & 0xffffffffffffffffn;
    s ^= s >> 7n;
    s ^= (s << 17n) & 0xffffffffffffffffn;
    return Number(s >> 11n) / 2 ** 53;
  };
  const input = new Float64Array(count * 4);
  for (let i = 0; i < count; ++i) {
    input[4 * i] = Math.floor(next() * 3); // datum
    input[4 * i + 1] = 1 + Math.floor(next() * 19); // zone
    input[4 * i + 2] = 20 + 26 * next(); // latitude, 20 to 46 N
    input[4 * i + 3] = 122 + 32 * next(); // longitude, 122 to 154 E
  }
  const dir = mkdtempSync(join(tmpdir(), "gexo-web-"));
  let out;
  try {
    writeFileSync(join(dir, "in"), input);
    execFileSync(native, ["points", join(dir, "in"), join(dir, "out")]);
    const b = readFileSync(join(dir, "out"));
    out = new Float64Array(b.buffer, b.byteOffset, b.length / 8);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  assert.equal(out.length, count * 6);

  const names = ["forward", "inverse", "convergence", "scale"];
  const identical = [0, 0, 0, 0];
  const worst = [0, 0, 0, 0];
  for (let i = 0; i < count; ++i) {
    const datum = input[4 * i];
    const zone = input[4 * i + 1];
    const lat = input[4 * i + 2];
    const lon = input[4 * i + 3];
    const o = out.subarray(6 * i, 6 * i + 6);
    const f = gexo.forward(lat, lon, zone, { datum });
    const g = gexo.inverse(o[0], o[1], zone, { datum });
    const c = gexo.convergenceAndScale(lat, lon, zone, { datum });
    if (same(f.x, o[0]) && same(f.y, o[1])) ++identical[0];
    if (same(g.lat, o[2]) && same(g.lon, o[3])) ++identical[1];
    if (same(c.convergence, o[4])) ++identical[2];
    if (same(c.scale, o[5])) ++identical[3];
    worst[0] = Math.max(worst[0], Math.abs(f.x - o[0]), Math.abs(f.y - o[1]));
    worst[1] = Math.max(worst[1], Math.abs(g.lat - o[2]) * METRES_PER_DEGREE, Math.abs(g.lon - o[3]) * METRES_PER_DEGREE);
    worst[2] = Math.max(worst[2], Math.abs(c.convergence - o[4]));
    worst[3] = Math.max(worst[3], Math.abs(c.scale - o[5]));
  }
  const units = ["m", "m on the ground", "degrees", ""];
  for (let k = 0; k < 4; ++k) {
    console.log(
      `${names[k]}: ${identical[k]} of ${count} bit-identical (${((100 * identical[k]) / count).toFixed(2)} %); ` +
        `largest difference ${worst[k].toExponential(2)} ${units[k]}`,
    );
  }
  assert.ok(worst[0] <= 1e-8, `forward: ${worst[0]} m`);
  assert.ok(worst[1] <= 1e-8, `inverse: ${worst[1]} m`);
  assert.ok(worst[2] <= 1e-12, `convergence: ${worst[2]} degrees`);
  assert.ok(worst[3] <= 1e-14, `scale: ${worst[3]}`);
});
