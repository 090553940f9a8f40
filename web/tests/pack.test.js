// The npm package as its users get it: `npm pack` makes a tarball, which
// installs into an empty folder with npm's network switched off and works
// there, from an ES module and from TypeScript's checker.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const npmDir = process.env.GEXO_NPM_DIR || join(root, "build/wasm/web/npm");
const tsc = join(root, "web/node_modules/typescript/bin/tsc");

test("npm pack, then install offline into an empty folder and use it", (t) => {
  const dir = mkdtempSync(join(tmpdir(), "gexo-pack-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const env = { ...process.env, npm_config_cache: join(dir, "cache"), npm_config_update_notifier: "false" };
  execFileSync("npm", ["pack", "--pack-destination", dir, npmDir], { env, stdio: "pipe" });
  const tarball = readdirSync(dir).find((f) => f.endsWith(".tgz"));
  assert.match(tarball, /^gexo-\d+\.\d+\.\d+\.tgz$/);

  const files = execFileSync("tar", ["-tzf", join(dir, tarball)], { encoding: "utf8" }).trim().split("\n").sort();
  assert.deepEqual(files, [
    "package/LICENSE",
    "package/README.md",
    "package/index.d.ts",
    "package/index.js",
    "package/package.json",
    "package/wasm.js",
  ]);

  const app = join(dir, "app");
  execFileSync("mkdir", [app]);
  writeFileSync(join(app, "package.json"), JSON.stringify({ name: "app", private: true, type: "module" }));
  execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", join(dir, tarball)], {
    cwd: app,
    env,
    stdio: "pipe",
  });

  writeFileSync(
    join(app, "main.js"),
    'import { forward, inverse } from "gexo";\n' +
      "const c = forward(36.103774791666666, 140.08785504166664, 9);\n" +
      'const g = inverse(c.x, c.y, "IX");\n' +
      "console.log(c.x.toFixed(4), c.y.toFixed(4), g.lat.toFixed(9), g.lon.toFixed(9));\n",
  );
  // Node's fetch is there (Node 18 and later): the package must not use it.
  const out = execFileSync("node", ["main.js"], { cwd: app, encoding: "utf8" });
  assert.equal(out, "11543.6883 22916.2436 36.103774792 140.087855042\n");

  // The types, as a TypeScript user's strict checker reads them.
  writeFileSync(
    join(app, "check.ts"),
    'import { forward, inverse, convergence, scale, parseAngle, formatAngle, zones, type XY } from "gexo";\n' +
      "const one: XY<number> = forward(36, 140, 9);\n" +
      'const many: Float64Array = forward(new Float64Array(2), 140, "IX", { datum: "tokyo", method: "fast" }).x;\n' +
      "const back: number = inverse(one.x, one.y, 9).lat;\n" +
      "const xs = new Float64Array(2), ys = new Float64Array(2);\n" +
      "forward(new Float64Array(2), new Float64Array(2), 9, { out: { x: xs, y: ys } });\n" +
      "const k: number = scale(36, 140, 9) + convergence(36, 140, 9);\n" +
      'const a: number = parseAngle("36°06′13.5″", { axis: "latitude" });\n' +
      'const t: string = formatAngle(a, "colon", 3) + zones[8].roman;\n' +
      "console.log(many, back, k, t);\n",
  );
  writeFileSync(
    join(app, "bad.ts"),
    'import { forward } from "gexo";\n' + 'const n: number = forward(new Float64Array(1), 140, 9).x;\n' + "console.log(n);\n",
  );
  const flags = ["--noEmit", "--strict", "--module", "nodenext", "--moduleResolution", "nodenext", "--target", "es2022"];
  execFileSync("node", [tsc, ...flags, "check.ts"], { cwd: app, stdio: "pipe" });
  // An array's result is not a number: the checker says so, and only that.
  assert.throws(
    () => execFileSync("node", [tsc, ...flags, "bad.ts"], { cwd: app, stdio: "pipe", encoding: "utf8" }),
    (e) => /bad\.ts\(2,7\): error TS2322: Type 'Float64Array.*' is not assignable to type 'number'/.test(e.stdout),
  );
});
