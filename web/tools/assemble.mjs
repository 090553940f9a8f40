// Assembles the npm package and the page in the build tree from the sources
// of web/ and the WebAssembly modules the build made (web/CMakeLists.txt runs
// it):
//
//   node assemble.mjs --source web/ --wasm gexo.wasm --command gexo.js \
//       --version 1.0.0 --license LICENSE --out DIR
//
// DIR/npm is the npm package as it is packed and published (index.js is the
// JavaScript of web/js with the module's bytes in wasm.js, base64, so that it
// loads without fetching or reading anything). DIR/page/index.html is the
// page, one file with everything in it: its style, its script (with the
// library's module, for its tables), and the worker's script with the command's module (gexo.js and gexo.wasm, the
// command built by emscripten) as text, started from a Blob, so that it runs
// from a folder (file://), where a page may load neither a worker nor a
// module from a file.
import { mkdirSync, readFileSync, writeFileSync, copyFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";

const { values: args } = parseArgs({
  options: {
    source: { type: "string" },
    wasm: { type: "string" },
    command: { type: "string" },
    version: { type: "string" },
    license: { type: "string" },
    out: { type: "string" },
  },
});
for (const k of ["source", "wasm", "command", "version", "license", "out"]) {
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

// The page.
const page = join(args.out, "page");
mkdirSync(page, { recursive: true });
const commandWasm = readFileSync(args.command.replace(/\.js$/, ".wasm")).toString("base64");
const workerSource =
  readFileSync(args.command, "utf8") +
  `\nconst GEXO_COMMAND_WASM_BASE64 = "${commandWasm}";\n` +
  read("page", "worker.js");
// Text inside the page's <script>: nothing in it may close the element.
const scriptText = (text, what) => {
  if (/<\/script/i.test(text)) throw new Error(`assemble.mjs: ${what} holds </script`);
  return text;
};
const scripts =
  scriptText(read("page", "messages.js"), "messages.js") +
  scriptText(core, "gexo-core.js") +
  `\nconst GEXO_WASM_BASE64 = "${wasmBase64}";\n` +
  "\nconst GEXO_WORKER_SOURCE = " +
  JSON.stringify(workerSource).replace(/</g, "\\u003c") +
  ";\n" +
  scriptText(read("page", "page.js"), "page.js");
const html = read("page", "index.html")
  .replace("/*STYLE*/", () => read("page", "style.css"))
  .replace("/*SCRIPTS*/", () => scripts);
write(join(page, "index.html"), html);
