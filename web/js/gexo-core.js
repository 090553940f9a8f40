// The JavaScript side of the WebAssembly module (web/wasm): instantiates it
// from its bytes and gives the library's functions on numbers and on
// Float64Arrays. One source for the npm package (an ES module), the page and
// its worker (classic scripts, which run from file://); the build
// (web/tools/assemble.mjs) puts it in front of each of them, so this file
// declares one function and nothing else.
//
// gexoInstantiate(bytes) -> Promise of the API object (see web/npm/index.d.ts).

// eslint-disable-next-line no-unused-vars
async function gexoInstantiate(bytes) {
  "use strict";
  // Points copied into the module's memory at a time.
  const BLOCK = 16384;
  const METHODS = { exact: 0, fast: 1 };
  const STATUS = { 1: "datum", 2: "zone", 3: "method" };

  let f64 = null; // the module's memory as doubles, made again after it grows
  const { instance } = await WebAssembly.instantiate(bytes, {
    env: {
      emscripten_notify_memory_growth() {
        f64 = null;
      },
    },
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`gexo: the WebAssembly module stopped (status ${code})`);
      },
    },
  });
  const w = instance.exports;
  w._initialize();

  function heap() {
    if (f64 === null) f64 = new Float64Array(w.memory.buffer);
    return f64;
  }

  // Four arrays of BLOCK doubles: two inputs, two outputs.
  const scratch = w.malloc(4 * BLOCK * 8);
  if (scratch === 0) throw new Error("gexo: no memory for the WebAssembly module");
  const slots = [0, 1, 2, 3].map((i) => scratch + i * BLOCK * 8);
  // The same as indices of doubles.
  const [A, B, C, D] = slots.map((p) => p / 8);

  // UTF-8 text in the module's memory: a buffer kept for short texts, a
  // block of its own for longer ones. Calls fn(pointer, length).
  const TEXT = 4096;
  const textBuffer = w.malloc(TEXT);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  function withText(text, fn) {
    const bytes = encoder.encode(text);
    const p = bytes.length <= TEXT ? textBuffer : w.malloc(bytes.length);
    if (p === 0) throw new RangeError("gexo: no memory for a text this long");
    try {
      new Uint8Array(w.memory.buffer, p, bytes.length).set(bytes);
      return fn(p, bytes.length);
    } finally {
      if (p !== textBuffer) w.free(p);
    }
  }
  // A text the module gives: a pointer returned, its length where slot 0 of
  // the scratch points.
  function textOut(fn) {
    const p = fn(slots[0]);
    const n = new Uint32Array(w.memory.buffer, slots[0], 1)[0];
    return decoder.decode(new Uint8Array(w.memory.buffer, p, n));
  }

  // The library's tables (zones, ellipsoids, datum names, angle styles).
  const tables = JSON.parse(textOut((n) => w.gexo_wasm_tables(n)));
  const deepFreeze = (o) => {
    for (const v of Object.values(o)) if (typeof v === "object" && v !== null) deepFreeze(v);
    return Object.freeze(o);
  };
  deepFreeze(tables);
  const firstZone = tables.zones[0];
  const lastZone = tables.zones[tables.zones.length - 1];
  const zoneRange = `${firstZone.number} to ${lastZone.number} or ${firstZone.roman} to ${lastZone.roman}`;
  const datumList = () => {
    const byCode = tables.ellipsoids.map((e) => [
      ...new Set(tables.datumNames.filter((d) => d.code === e.code && !/^[0-9]$/.test(d.name) && /^[a-z0-9]+$/.test(d.name)).map((d) => d.name)),
    ]);
    return byCode.map((names, code) => `${names.join(", ")} (${code})`).join("; ");
  };

  function datumCode(datum) {
    if (datum === undefined) return tables.datumNames.find((d) => d.name === "jgd2011").code;
    if (Number.isInteger(datum) && datum >= 0 && datum < tables.ellipsoids.length) return datum;
    if (typeof datum === "string") {
      const i = withText(datum, (p, n) => w.gexo_wasm_parse_datum(p, n));
      if (i >= 0) return tables.datumNames[i].code;
    }
    throw new RangeError(`gexo: datum must be one of ${datumList()}, not ${describe(datum)}`);
  }

  function zoneNumber(zone) {
    if (Number.isInteger(zone) && zone >= firstZone.number && zone <= lastZone.number) return zone;
    if (typeof zone === "string") {
      const z = withText(zone, (p, n) => w.gexo_wasm_parse_zone(p, n));
      if (z !== 0) return z;
    }
    throw new RangeError(`gexo: zone must be ${zoneRange}, not ${describe(zone)}`);
  }

  function methodCode(method) {
    if (method === undefined) return 0;
    if (typeof method === "string" && Object.prototype.hasOwnProperty.call(METHODS, method)) {
      return METHODS[method];
    }
    throw new RangeError(`gexo: method must be 'exact' or 'fast', not ${describe(method)}`);
  }

  function describe(v) {
    if (typeof v === "string") return JSON.stringify(v);
    if (typeof v === "bigint") return `${v}n`;
    return String(v);
  }

  const OPTIONS = ["datum", "method", "out"];

  function settings(zone, options) {
    if (options === undefined) return { datum: 1, zone: zoneNumber(zone), method: 0 };
    if (options === null || typeof options !== "object") {
      throw new TypeError("gexo: options must be an object such as { datum: 'jgd2011', method: 'exact' }");
    }
    // A misspelt option would silently give the default instead.
    for (const key of Object.keys(options)) {
      if (!OPTIONS.includes(key)) throw new TypeError(`gexo: unknown option '${key}'; the options are ${OPTIONS.join(", ")}`);
    }
    return { datum: datumCode(options.datum), zone: zoneNumber(zone), method: methodCode(options.method) };
  }

  function check(status) {
    if (status !== 0) throw new RangeError(`gexo: the module refused the ${STATUS[status] || status}`);
  }

  // Float64Array, or any array of numbers (copied into one), or null for a
  // number.
  function asArray(v, name) {
    if (typeof v === "number") return null;
    if (v instanceof Float64Array) return v;
    if (v !== null && typeof v === "object" && typeof v.length === "number" && !(typeof v === "string")) {
      const a = Float64Array.from(v);
      return a;
    }
    throw new TypeError(`gexo: ${name} must be a number or a Float64Array (or an array of numbers)`);
  }

  // The arrays given as options.out for the results named: Float64Arrays of
  // length n, or null when out is not given.
  function outArrays(out, keys, n) {
    if (out === undefined) return null;
    const arrays = keys.length === 1 ? [out] : keys.map((k) => (out !== null && typeof out === "object" ? out[k] : undefined));
    for (const a of arrays) {
      if (!(a instanceof Float64Array) || a.length !== n) {
        const shape = keys.length === 1 ? "a Float64Array" : `{ ${keys.join(", ")} } of Float64Arrays`;
        throw new TypeError(`gexo: out must be ${shape} of the inputs' length (${n})`);
      }
    }
    return arrays;
  }

  // Runs fn (one of the module's batch functions) over a and b: numbers give
  // numbers, arrays give Float64Arrays (options.out's, or new ones); a number
  // beside an array stands for every element. keys: the names of the
  // results; which: the module's outputs wanted (bit 1 the first, bit 2 the
  // second).
  function run(fn, names, a, b, zone, options, keys, which) {
    const s = settings(zone, options);
    const av = asArray(a, names[0]);
    const bv = asArray(b, names[1]);
    const outputs = [which & 1 ? slots[2] : 0, which & 2 ? slots[3] : 0];
    const results = outputs.filter((p) => p !== 0);
    const call = (n) => check(fn(s.datum, s.zone, s.method, slots[0], slots[1], outputs[0], outputs[1], n));
    if (av === null && bv === null) {
      if (options && options.out !== undefined) throw new TypeError("gexo: out is for arrays, not numbers");
      const f = heap();
      f[A] = a;
      f[B] = b;
      call(1);
      const g = heap();
      return results.map((p) => g[p / 8]);
    }
    if (av !== null && bv !== null && av.length !== bv.length) {
      throw new RangeError(`gexo: ${names[0]} and ${names[1]} differ in length (${av.length} and ${bv.length})`);
    }
    const n = av !== null ? av.length : bv.length;
    const r = outArrays(options ? options.out : undefined, keys, n) || results.map(() => new Float64Array(n));
    for (let i = 0; i < n; i += BLOCK) {
      const m = Math.min(BLOCK, n - i);
      let f = heap();
      if (av !== null) f.set(av.subarray(i, i + m), slots[0] / 8);
      else f.fill(a, slots[0] / 8, slots[0] / 8 + m);
      if (bv !== null) f.set(bv.subarray(i, i + m), slots[1] / 8);
      else f.fill(b, slots[1] / 8, slots[1] / 8 + m);
      call(m);
      f = heap();
      results.forEach((p, j) => r[j].set(f.subarray(p / 8, p / 8 + m), i));
    }
    return r;
  }

  // Two numbers with a number for the zone: no array, no object but the
  // result (one point a call is the common use).
  function numbers(a, b, zone, options) {
    return typeof a === "number" && typeof b === "number" && options === undefined && Number.isInteger(zone) && zone >= firstZone.number && zone <= lastZone.number;
  }
  function callOne(fn, a, b, zone, out0, out1) {
    const f = heap();
    f[A] = a;
    f[B] = b;
    check(fn(1, zone, 0, slots[0], slots[1], out0, out1, 1));
  }

  function forward(lat, lon, zone, options) {
    if (numbers(lat, lon, zone, options)) {
      callOne(w.gexo_wasm_forward, lat, lon, zone, slots[2], slots[3]);
      const f = heap();
      return { x: f[C], y: f[D] };
    }
    const [x, y] = run(w.gexo_wasm_forward, ["lat", "lon"], lat, lon, zone, options, ["x", "y"], 3);
    return { x, y };
  }

  function inverse(x, y, zone, options) {
    if (numbers(x, y, zone, options)) {
      callOne(w.gexo_wasm_inverse, x, y, zone, slots[2], slots[3]);
      const f = heap();
      return { lat: f[C], lon: f[D] };
    }
    const [lat, lon] = run(w.gexo_wasm_inverse, ["x", "y"], x, y, zone, options, ["lat", "lon"], 3);
    return { lat, lon };
  }

  function convergence(lat, lon, zone, options) {
    if (numbers(lat, lon, zone, options)) {
      callOne(w.gexo_wasm_factors, lat, lon, zone, slots[2], 0);
      return heap()[C];
    }
    return run(w.gexo_wasm_factors, ["lat", "lon"], lat, lon, zone, options, ["convergence"], 1)[0];
  }

  function scale(lat, lon, zone, options) {
    if (numbers(lat, lon, zone, options)) {
      callOne(w.gexo_wasm_factors, lat, lon, zone, 0, slots[3]);
      return heap()[D];
    }
    return run(w.gexo_wasm_factors, ["lat", "lon"], lat, lon, zone, options, ["scale"], 2)[0];
  }

  function convergenceAndScale(lat, lon, zone, options) {
    const keys = ["convergence", "scale"];
    const [c, k] = run(w.gexo_wasm_factors, ["lat", "lon"], lat, lon, zone, options, keys, 3);
    return { convergence: c, scale: k };
  }

  // ---- the text layer ------------------------------------------------------
  const AXES = { latitude: 0, longitude: 1, any: 2 };

  function textArgument(text, what) {
    if (typeof text !== "string") throw new TypeError(`gexo: ${what} must be a string, not ${describe(text)}`);
  }

  // The command's quoting of a text in a message: 'text'.
  const quoted = (text) => `'${text}'`;

  function parseAngle(text, options) {
    textArgument(text, "the angle");
    const o = options === undefined ? {} : options;
    if (o === null || typeof o !== "object") throw new TypeError("gexo: options must be an object such as { axis: 'latitude' }");
    const axisName = o.axis === undefined ? "any" : o.axis;
    if (!Object.prototype.hasOwnProperty.call(AXES, axisName)) {
      throw new RangeError(`gexo: axis must be 'latitude', 'longitude' or 'any', not ${describe(o.axis)}`);
    }
    const axis = AXES[axisName];
    const status = withText(text, (p, n) => w.gexo_wasm_parse_angle(p, n, axis, o.packed ? 1 : 0, slots[1]));
    if (status === 0) return heap()[B];
    const problem = textOut((n) => w.gexo_wasm_text_problem(status, axis, n));
    throw new RangeError(`gexo: ${axisName === "any" ? "angle" : axisName} ${quoted(text)} ${problem}`);
  }

  function parseNumber(text) {
    textArgument(text, "the number");
    const status = withText(text, (p, n) => w.gexo_wasm_parse_number(p, n, slots[1]));
    if (status === 0) return heap()[B];
    const problem = textOut((n) => w.gexo_wasm_text_problem(status, AXES.any, n));
    throw new RangeError(`gexo: number ${quoted(text)} ${problem}`);
  }

  function formatAngle(degrees, style = "dms", decimals = 5) {
    if (typeof degrees !== "number") throw new TypeError(`gexo: degrees must be a number, not ${describe(degrees)}`);
    if (!Number.isInteger(decimals) || decimals < 0 || decimals > tables.maxSecondDecimals) {
      throw new RangeError(`gexo: decimals of seconds must be 0 to ${tables.maxSecondDecimals}, not ${describe(decimals)}`);
    }
    if (typeof style !== "string") throw new TypeError(`gexo: style must be a string, not ${describe(style)}`);
    const out = w.malloc(tables.angleMaxChars);
    try {
      const n = withText(style, (p, len) => w.gexo_wasm_format_angle(degrees, p, len, decimals, out));
      if (n < 0) throw new RangeError(`gexo: style must be ${tables.angleStyles.map((a) => `'${a}'`).join(", ")}, not ${describe(style)}`);
      return decoder.decode(new Uint8Array(w.memory.buffer, out, n));
    } finally {
      w.free(out);
    }
  }

  function parseZone(text) {
    textArgument(text, "the zone");
    const z = withText(text, (p, n) => w.gexo_wasm_parse_zone(p, n));
    if (z === 0) throw new RangeError(`gexo: zone must be ${zoneRange}, not ${describe(text)}`);
    return z;
  }

  function parseDatum(text) {
    textArgument(text, "the datum");
    const i = withText(text, (p, n) => w.gexo_wasm_parse_datum(p, n));
    if (i < 0) throw new RangeError(`gexo: datum must be one of ${datumList()}, not ${describe(text)}`);
    const d = tables.datumNames[i];
    return { name: d.canonical, code: d.code, frame: d.frame === "" ? null : d.frame };
  }

  return {
    forward,
    inverse,
    convergence,
    scale,
    convergenceAndScale,
    parseAngle,
    parseNumber,
    formatAngle,
    parseZone,
    parseDatum,
    zones: tables.zones,
    ellipsoids: tables.ellipsoids,
    datumNames: tables.datumNames,
    angleStyles: tables.angleStyles,
  };
}
