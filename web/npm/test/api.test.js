// The npm package's functions on numbers and Float64Arrays, their options
// and their errors. Run by scripts/test-web.sh against the package as built
// (GEXO_NPM_DIR, build/wasm/web/npm by default) with node --test.
import { test } from "node:test";
import assert from "node:assert/strict";
import { resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const dir = process.env.GEXO_NPM_DIR || resolve(fileURLToPath(new URL(".", import.meta.url)), "../../../build/wasm/web/npm");
const gexo = await import(pathToFileURL(resolve(dir, "index.js")).href);

// Zone IX, JGD2011: the published check point; the library's own inverse
// gives its latitude and longitude back to the last bits.
const LAT = 36.103774791666666;
const LON = 140.08785504166664;

// Metres on the ground between two positions near each other (degrees).
function groundMetres(lat1, lon1, lat2, lon2) {
  const r = 6378137;
  const rad = Math.PI / 180;
  return r * Math.hypot((lat1 - lat2) * rad, (lon1 - lon2) * rad * Math.cos(lat1 * rad));
}

test("one point forward, within a micrometre of the published values", () => {
  const { x, y } = gexo.forward(LAT, LON, 9);
  assert.ok(Math.abs(x - 11543.688321483321) < 1e-8, `x ${x}`);
  assert.ok(Math.abs(y - 22916.243554318808) < 1e-8, `y ${y}`);
});

test("datums by name and code give the same as each other", () => {
  const cases = [
    ["jgd2011", 1],
    ["JGD2000", 1],
    ["grs80", 1],
    ["tokyo", 0],
    ["bessel", 0],
    ["wgs84", 2],
  ];
  for (const [name, code] of cases) {
    assert.deepEqual(gexo.forward(LAT, LON, 9, { datum: name }), gexo.forward(LAT, LON, 9, { datum: code }), name);
  }
  assert.notDeepEqual(gexo.forward(LAT, LON, 9, { datum: "tokyo" }), gexo.forward(LAT, LON, 9));
});

test("zones by number, numeral and text are the same zone", () => {
  const nine = gexo.forward(LAT, LON, 9);
  for (const z of ["IX", "ix", " 9 ", "09"]) assert.deepEqual(gexo.forward(LAT, LON, z), nine, z);
  assert.notDeepEqual(gexo.forward(LAT, LON, 10), nine);
});

test("inverse gives the point back", () => {
  const { x, y } = gexo.forward(LAT, LON, 9);
  const { lat, lon } = gexo.inverse(x, y, 9);
  assert.ok(groundMetres(lat, lon, LAT, LON) < 1e-8);
});

test("convergence and scale on the central meridian and beside it", () => {
  assert.equal(gexo.convergence(36, 139.83333333333334, 9), 0);
  assert.ok(Math.abs(gexo.scale(36, 139.83333333333334, 9) - 0.9999) < 1e-15);
  const g = gexo.convergence(LAT, LON, 9);
  assert.ok(g > 0.149 && g < 0.151, `convergence ${g}`);
  const both = gexo.convergenceAndScale(LAT, LON, 9);
  assert.equal(both.convergence, g);
  assert.equal(both.scale, gexo.scale(LAT, LON, 9));
});

// Points over zone IX, more than one block of the package's copying.
function points(n) {
  const lat = new Float64Array(n);
  const lon = new Float64Array(n);
  for (let i = 0; i < n; ++i) {
    lat[i] = 35 + (2 * i) / n;
    lon[i] = 139 + ((i * 7919) % n) / (n / 2);
  }
  return { lat, lon };
}

test("arrays give the one-point results element for element", () => {
  const { lat, lon } = points(40000);
  const r = gexo.forward(lat, lon, 9);
  assert.ok(r.x instanceof Float64Array && r.x.length === lat.length);
  const g = gexo.inverse(r.x, r.y, "IX");
  const c = gexo.convergence(lat, lon, 9);
  const k = gexo.scale(lat, lon, 9);
  for (const i of [0, 1, 16383, 16384, 16385, 39999]) {
    const one = gexo.forward(lat[i], lon[i], 9);
    assert.equal(r.x[i], one.x);
    assert.equal(r.y[i], one.y);
    const back = gexo.inverse(r.x[i], r.y[i], 9);
    assert.equal(g.lat[i], back.lat);
    assert.equal(g.lon[i], back.lon);
    assert.equal(c[i], gexo.convergence(lat[i], lon[i], 9));
    assert.equal(k[i], gexo.scale(lat[i], lon[i], 9));
  }
});

// The exact forward of an array runs several positions side by side, with
// each step made for all of them in turn; one position alone runs the steps
// in order. Both must give the same bits for every element: on every zone
// and datum, with lengths that leave each remainder of the grouping, near
// the origin and far from it (where the hyperbolic functions leave their
// shared branch), on the central meridian and at the equator (zero and tiny
// arguments), in place too.
test("the exact forward of arrays gives the one-point bits in every element", () => {
  const bits = (v) => new BigUint64Array(Float64Array.of(v).buffer)[0];
  let seed = 7;
  const rnd = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
  for (let zone = 1; zone <= 19; ++zone) {
    const z = gexo.zones[zone - 1];
    for (const datum of [0, 1, 2]) {
      const n = 400 + ((zone + datum) % 4);
      const lat = new Float64Array(n);
      const lon = new Float64Array(n);
      for (let i = 0; i < n; ++i) {
        const tiny = 10 ** (-3 - 14 * rnd()) * (rnd() < 0.5 ? -1 : 1);
        const kind = i % 5;
        lat[i] = kind === 3 ? tiny : kind === 4 ? -80 + 160 * rnd() : z.originLatitude - 1 + 2 * rnd();
        lon[i] = kind === 2 ? z.originLongitude + tiny : kind === 4 ? z.originLongitude - 40 + 80 * rnd()
                                                               : z.originLongitude - 1 + 2 * rnd();
      }
      lon[0] = z.originLongitude;
      lat[1] = 0;
      const r = gexo.forward(lat, lon, zone, { datum });
      const a = lat.slice();
      const b = lon.slice();
      gexo.forward(a, b, zone, { datum, out: { x: a, y: b } });
      for (let i = 0; i < n; ++i) {
        const one = gexo.forward(lat[i], lon[i], zone, { datum });
        const where = `zone ${zone} datum ${datum} point ${i} (${lat[i]}, ${lon[i]})`;
        assert.equal(bits(r.x[i]), bits(one.x), where);
        assert.equal(bits(r.y[i]), bits(one.y), where);
        assert.equal(bits(a[i]), bits(one.x), where);
        assert.equal(bits(b[i]), bits(one.y), where);
      }
    }
  }
});

test("a number beside an array stands for each element; plain arrays are read", () => {
  const lat = new Float64Array([35, 36, 37]);
  const r = gexo.forward(lat, 139.5, 9);
  const s = gexo.forward([35, 36, 37], [139.5, 139.5, 139.5], 9);
  assert.deepEqual(r, s);
  assert.equal(r.x[1], gexo.forward(36, 139.5, 9).x);
});

test("out: results into arrays of the caller's, also in place", () => {
  const { lat, lon } = points(20000);
  const want = gexo.forward(lat, lon, 9);
  const x = new Float64Array(lat.length);
  const y = new Float64Array(lat.length);
  const got = gexo.forward(lat, lon, 9, { out: { x, y } });
  assert.equal(got.x, x);
  assert.deepEqual(x, want.x);
  // in place: the inputs overwritten by the results
  const a = lat.slice();
  const b = lon.slice();
  gexo.forward(a, b, 9, { out: { x: a, y: b } });
  assert.deepEqual(a, want.x);
  assert.deepEqual(b, want.y);
  const k = new Float64Array(lat.length);
  assert.equal(gexo.scale(lat, lon, 9, { out: k }), k);
  assert.throws(() => gexo.forward(lat, lon, 9, { out: { x } }), TypeError);
  assert.throws(() => gexo.forward(lat, lon, 9, { out: { x, y: new Float64Array(3) } }), TypeError);
  assert.throws(() => gexo.forward(1, 2, 9, { out: { x, y } }), TypeError);
});

test("the fast method: within 1e-8 m of exact near the central meridian", () => {
  const { lat, lon } = points(50000);
  const exact = gexo.forward(lat, lon, 9);
  const fast = gexo.forward(lat, lon, 9, { method: "fast" });
  let worst = 0;
  for (let i = 0; i < lat.length; ++i) {
    worst = Math.max(worst, Math.abs(fast.x[i] - exact.x[i]), Math.abs(fast.y[i] - exact.y[i]));
  }
  assert.ok(worst < 1e-8, `forward differs by ${worst} m`);
  const back = gexo.inverse(exact.x, exact.y, 9, { method: "fast" });
  const backExact = gexo.inverse(exact.x, exact.y, 9);
  worst = 0;
  for (let i = 0; i < lat.length; ++i) {
    worst = Math.max(worst, groundMetres(back.lat[i], back.lon[i], backExact.lat[i], backExact.lon[i]));
  }
  assert.ok(worst < 1e-8, `inverse differs by ${worst} m`);
  const c = gexo.convergenceAndScale(lat, lon, 9, { method: "fast" });
  const ce = gexo.convergenceAndScale(lat, lon, 9);
  for (let i = 0; i < lat.length; i += 97) {
    assert.ok(Math.abs(c.convergence[i] - ce.convergence[i]) < 1e-12);
    assert.ok(Math.abs(c.scale[i] - ce.scale[i]) < 1e-13);
  }
});

// Far from the zone (10 to 80 degrees from the central meridian) the fast
// kernels leave their polynomials for the C library's functions, lane by
// lane, and the angles their first octant; they follow the exact path to the
// rounding of the values, 1e-14 of them. Far points share vectors with near
// ones, which must not change them.
test("the fast method far from the zone follows the exact one", () => {
  for (const datum of ["tokyo", "jgd2011"]) {
    for (const zone of [1, 9, 13, 19]) {
      const lon0 = gexo.zones[zone - 1].originLongitude;
      const lat = new Float64Array(400);
      const lon = new Float64Array(400);
      for (let i = 0; i < lat.length; ++i) {
        const u = (i * 0.6180339887498949) % 1;
        const v = (i * 0.7548776662466927) % 1;
        lat[i] = -85 + 170 * u;
        lon[i] = lon0 + (i % 3 === 0 ? 1 : -1) * (i % 5 === 0 ? 2 : 10 + 70 * v);
      }
      const exact = gexo.forward(lat, lon, zone, { datum });
      const fast = gexo.forward(lat, lon, zone, { datum, method: "fast" });
      const back = gexo.inverse(exact.x, exact.y, zone, { datum, method: "fast" });
      const backExact = gexo.inverse(exact.x, exact.y, zone, { datum });
      for (let i = 0; i < lat.length; ++i) {
        const where = `${datum} zone ${zone} at ${lat[i]} ${lon[i]}`;
        const tol = 1e-8 + 1e-14 * Math.hypot(exact.x[i], exact.y[i]);
        assert.ok(Math.abs(fast.x[i] - exact.x[i]) <= tol && Math.abs(fast.y[i] - exact.y[i]) <= tol, `forward ${where}`);
        const m = groundMetres(back.lat[i], back.lon[i], backExact.lat[i], backExact.lon[i]);
        assert.ok(m <= tol || (Number.isNaN(back.lat[i]) && Number.isNaN(backExact.lat[i])), `inverse ${where}: ${m} m`);
      }
    }
  }
});

test("NaN in gives NaN out, never a number", () => {
  const r = gexo.forward(NaN, 140, 9);
  assert.ok(Number.isNaN(r.x) && Number.isNaN(r.y));
  const a = gexo.forward(new Float64Array([NaN, 36]), new Float64Array([140, Infinity]), 9, { method: "fast" });
  assert.ok([...a.x, ...a.y].every(Number.isNaN));
});

test("errors name what is wrong", () => {
  const cases = [
    [() => gexo.forward(36, 140, 20), RangeError, /zone must be 1 to 19 or I to XIX, not 20/],
    [() => gexo.forward(36, 140, 0), RangeError, /zone/],
    [() => gexo.forward(36, 140, 9.5), RangeError, /zone/],
    [() => gexo.forward(36, 140, "XX"), RangeError, /not "XX"/],
    [() => gexo.forward(36, 140, undefined), RangeError, /zone/],
    [() => gexo.forward(36, 140, 9, { datum: "jgd2024" }), RangeError, /datum must be .* not "jgd2024"/],
    [() => gexo.forward(36, 140, 9, { datum: 3 }), RangeError, /datum/],
    [() => gexo.forward(36, 140, 9, { method: "quick" }), RangeError, /method must be 'exact' or 'fast'/],
    [() => gexo.forward(36, 140, 9, "jgd2011"), TypeError, /options must be an object/],
    [() => gexo.forward(36, 140, 9, { datm: "tokyo" }), TypeError, /unknown option 'datm'; the options are datum, method, out/],
    [() => gexo.forward(36n, 140, 9), TypeError, /lat must be a number/],
    [() => gexo.forward("36", 140, 9), TypeError, /lat must be a number or a Float64Array/],
    [() => gexo.inverse(1, {}, 9), TypeError, /y must be/],
    [() => gexo.forward(new Float64Array(3), new Float64Array(4), 9), RangeError, /differ in length \(3 and 4\)/],
  ];
  for (const [f, type, message] of cases) assert.throws(f, (e) => e instanceof type && message.test(e.message));
  // and the package goes on working
  assert.ok(Math.abs(gexo.forward(LAT, LON, 9).x - 11543.688321483321) < 1e-8);
});

test("empty arrays give empty arrays", () => {
  const r = gexo.forward(new Float64Array(0), new Float64Array(0), 9);
  assert.equal(r.x.length, 0);
  assert.equal(r.y.length, 0);
});

// ---- the text layer and the tables -------------------------------------------

test("the library's spellings table, as the other readers run it", async () => {
  const { readFileSync } = await import("node:fs");
  const table = readFileSync(resolve(import.meta.dirname, "../../../tests/text/spellings.tsv"), "utf8");
  let rows = 0;
  let skipped = 0;
  for (const line of table.split("\n")) {
    if (line === "" || line.startsWith("#")) continue;
    const [kind, axis, raw, expected] = line.split("\t");
    // \xNN stands for a byte: texts that are not UTF-8 are no JavaScript strings.
    const bytes = [];
    for (let i = 0; i < raw.length; ) {
      if (raw.startsWith("\\x", i)) {
        bytes.push(parseInt(raw.slice(i + 2, i + 4), 16));
        i += 4;
      } else if (raw.startsWith("\\t", i) || raw.startsWith("\\\\", i)) {
        bytes.push(raw[i + 1] === "t" ? 9 : 92);
        i += 2;
      } else {
        const cp = raw.codePointAt(i);
        bytes.push(...new TextEncoder().encode(String.fromCodePoint(cp)));
        i += cp > 0xffff ? 2 : 1;
      }
    }
    let text;
    try {
      text = new TextDecoder("utf-8", { fatal: true }).decode(new Uint8Array(bytes));
    } catch {
      ++skipped;
      continue;
    }
    ++rows;
    const what = `${kind} ${axis} ${JSON.stringify(text)}`;
    const read = {
      angle: () => gexo.parseAngle(text, { axis }),
      packed: () => gexo.parseAngle(text, { axis, packed: true }),
      number: () => gexo.parseNumber(text),
      zone: () => gexo.parseZone(text),
      datum: () => gexo.parseDatum(text).name,
    }[kind];
    if (expected.startsWith("rejected")) {
      assert.throws(read, RangeError, what);
    } else if (kind === "zone") {
      assert.equal(read(), Number(expected), what);
    } else if (kind === "datum") {
      assert.equal(read(), expected, what);
    } else {
      assert.ok(Object.is(read(), Number(expected)), `${what}: ${read()} not ${expected}`);
    }
  }
  assert.ok(rows > 300 && skipped < 20, `${rows} rows, ${skipped} not UTF-8`);
});

test("parseAngle's messages are the command's; formatAngle writes what parseAngle reads", () => {
  assert.throws(() => gexo.parseAngle("36°60′", { axis: "latitude" }), {
    name: "RangeError",
    message: "gexo: latitude '36°60′' has minutes of 60 or more",
  });
  assert.throws(() => gexo.parseAngle("W36", { axis: "latitude" }), RangeError);
  assert.equal(gexo.parseAngle("W36", { axis: "any" }), -36);
  assert.throws(() => gexo.parseAngle(36), TypeError);
  assert.throws(() => gexo.parseAngle("36", { axis: "north" }), RangeError);
  const v = 36.103774791666666;
  assert.equal(gexo.formatAngle(v), "36°06′13.58925″");
  assert.equal(gexo.formatAngle(v, "colon", 3), "36:06:13.589");
  assert.equal(gexo.formatAngle(v, "packed"), "360613.58925");
  assert.equal(gexo.formatAngle(v, "decimal"), "36.103774791666666");
  assert.equal(gexo.formatAngle(59.99999999, "dms", 2), "60°00′00.00″");
  for (const style of ["dms", "colon", "packed"]) {
    for (const x of [0, -0.5, 36.103774791666666, -140.08785504166664, 0.0001]) {
      const text = gexo.formatAngle(x, style, 9);
      assert.ok(Math.abs(gexo.parseAngle(text, { packed: style === "packed" }) - x) < 1e-12, `${style} ${text}`);
    }
  }
  assert.throws(() => gexo.formatAngle(36, "degrees"), /style must be 'decimal', 'dms', 'colon', 'packed'/);
  assert.throws(() => gexo.formatAngle(36, "dms", 16), RangeError);
  assert.throws(() => gexo.formatAngle("36"), TypeError);
  // long texts too
  assert.throws(() => gexo.parseAngle("1".repeat(100000) + "x"), RangeError);
  assert.equal(gexo.parseAngle("0." + "0".repeat(10000) + "1"), 0);
});

test("zones, ellipsoids and datum names: the library's tables", () => {
  assert.equal(gexo.zones.length, 19);
  assert.deepEqual(gexo.zones[8], {
    number: 9,
    roman: "IX",
    originLatitude: 36,
    originLongitude: 139.83333333333334,
    epsg: { tokyo: 30169, jgd2000: 2451, jgd2011: 6677 },
  });
  assert.ok(Object.isFrozen(gexo.zones) && Object.isFrozen(gexo.zones[0].epsg));
  assert.equal(gexo.ellipsoids[1].inverseFlattening, 298.257222101);
  assert.deepEqual(gexo.parseDatum("日本測地系"), { name: "tokyo", code: 0, frame: "tokyo" });
  assert.deepEqual(gexo.parseDatum("WGS84"), { name: "wgs84", code: 2, frame: null });
  assert.equal(gexo.parseZone("第ⅩⅢ系"), 13);
  assert.throws(() => gexo.parseZone("ⅪⅩ"), RangeError);
  // every zone's origin projects to X = 0, Y = 0 in every datum
  for (const z of gexo.zones) {
    for (const e of gexo.ellipsoids) {
      const c = gexo.forward(z.originLatitude, z.originLongitude, z.number, { datum: e.code });
      assert.ok(Math.abs(c.x) < 1e-6 && Math.abs(c.y) < 1e-6, `zone ${z.roman}, ${e.name}`);
    }
  }
  // zone and datum arguments are read by the same grammar
  assert.deepEqual(gexo.forward(LAT, LON, "第Ⅸ系", { datum: "日本測地系2011" }), gexo.forward(LAT, LON, 9));
});
