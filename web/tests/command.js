// The gexo command built for WebAssembly (build/wasm/bin/gexo.js and .wasm,
// the module the page's worker runs), run in Node the way the worker runs
// it: the input in emscripten's file system under its own name, the output
// through a device, standard error line by line.
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { root } from "./browser.js";

// emscripten's JavaScript adds two listeners to process for every instance
// in Node (it rethrows what is not its own): many runs, many listeners.
process.setMaxListeners(0);

const bin = process.env.GEXO_WASM_BIN || join(root, "build/wasm/bin");
const require = createRequire(import.meta.url);
const wasm = readFileSync(join(bin, "gexo.wasm"));
const compiled = new WebAssembly.Module(wasm);
// emscripten's JavaScript, as a CommonJS module (it sets module.exports).
const createGexoCommand = (() => {
  const m = { exports: {} };
  new Function("module", "exports", "require", "__filename", "__dirname", readFileSync(join(bin, "gexo.js"), "utf8"))(
    m,
    m.exports,
    require,
    join(bin, "gexo.js"),
    bin,
  );
  return m.exports;
})();

// Runs `gexo ARGS` with the file at `path` (or bytes given as { name, bytes })
// in its working directory; "@OUT" in args is the output device. Returns {
// status, output (Buffer), stderr (lines) }.
export async function runWasmCommand(args, input) {
  const stderrBytes = [];
  const chunks = [];
  const M = await createGexoCommand({
    instantiateWasm(imports, done) {
      done(new WebAssembly.Instance(compiled, imports));
      return {};
    },
    // Byte by byte, as devices that are not terminals (as the worker's).
    stdout: (c) => c !== null && stderrBytes.push(c),
    stderr: (c) => c !== null && stderrBytes.push(c),
  });
  const FS = M.FS;
  const dev = FS.makedev(64, 0);
  FS.registerDevice(dev, {
    open() {},
    close() {},
    read: () => 0,
    write(stream, buffer, offset, length) {
      chunks.push(Buffer.from(buffer.slice(offset, offset + length)));
      return length;
    },
  });
  FS.mkdev("/dev/gexo-output", 0o666, dev);
  FS.mkdir("/input");
  if (input) {
    const name = input.name || basename(input.path);
    FS.writeFile(`/input/${name}`, input.bytes || readFileSync(input.path));
  }
  FS.chdir("/input");
  let status;
  try {
    status = M.callMain(args.map((a) => (a === "@OUT" ? "/dev/gexo-output" : a)));
  } catch (e) {
    if (e && typeof e.status === "number") status = e.status;
    else throw e;
  }
  const text = Buffer.from(stderrBytes).toString("utf8");
  const stderr = text === "" ? [] : text.replace(/\n$/, "").split("\n");
  return { status, output: Buffer.concat(chunks), stderr };
}
