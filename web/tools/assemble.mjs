// Assembles the npm package and the page in the build tree from the sources
// of web/ and the WebAssembly modules the build made (web/CMakeLists.txt runs
// it):
//
//   node assemble.mjs --source web/ --wasm gexo.wasm --version 1.0.0 --out DIR
//
// DIR/npm is the npm package as it is packed and published (index.js is the
// JavaScript of web/js with the module's bytes in wasm.js, base64, so that it
// loads without fetching or reading anything); DIR/page is the page.
import { mkdirSync, readFileSync, writeFileSync, copyFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";

const { values: args } = parseArgs({
  options: {
    source: { type: "string" },
    wasm: { type: "string" },
    version: { type: "string" },
    license: { type: "string" },
    out: { type: "string" },
  },
});
for (const k of ["source", "wasm", "version", "license", "out"]) {
  if (!args[k]) throw new Error(`assemble.mjs: --${k} is missing`);
}

const read = (...p) => readFileSync(join(args.source, ...p), "utf8");
const generated = "// Made by web/tools/assemble.mjs from web/ of the gexo sources; do not edit.\n";

// Writes only when the content changes, so that the build's time stamps tell
// what changed.
function write(path, text) {
  let old = null;
  try {
    old = readFileSync(path);
  } catch {
    // a new file
  }
  const data = Buffer.from(text);
  if (old === null || !old.equals(data)) writeFileSync(path, data);
}

const core = read("js", "gexo-core.js");
const wasmBase64 = readFileSync(args.wasm).toString("base64");

// The npm package.
const npm = join(args.out, "npm");
rmSync(npm, { recursive: true, force: true });
mkdirSync(join(npm), { recursive: true });
const pkg = JSON.parse(read("npm", "package.json"));
pkg.version = args.version;
write(join(npm, "package.json"), JSON.stringify(pkg, null, 2) + "\n");
write(join(npm, "wasm.js"), `${generated}export default "${wasmBase64}";\n`);
write(
  join(npm, "index.js"),
  generated +
    'import wasmBase64 from "./wasm.js";\n\n' +
    core +
    "\n" +
    read("npm", "index.tail.js"),
);
copyFileSync(join(args.source, "npm", "index.d.ts"), join(npm, "index.d.ts"));
copyFileSync(join(args.source, "npm", "README.md"), join(npm, "README.md"));
copyFileSync(args.license, join(npm, "LICENSE"));
