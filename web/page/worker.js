// The page's worker: runs the gexo command itself (tools/cli compiled to
// WebAssembly, with emscripten's JavaScript before this file) on the file
// the page hands it, or on one point typed into the page, with the command's
// own arguments. The file is read in place through the browser's File
// (emscripten's WORKERFS, block by block as the command reads it); the
// output goes to a device whose writes are sent to the page in pieces. So
// memory grows with neither the input nor the output here, and the result is
// byte for byte what `gexo forward`/`gexo inverse` writes.
//
// Messages from the page:
//   { id, args, file?, head? }   run `gexo ARGS`; file: a File mounted under
//                                its own name in the working directory; head:
//                                { name, bytes } a piece of a file instead
// Messages to the page:
//   { id, type: "progress", done, total }
//   { id, type: "output", bytes }      a piece of the output (transferred)
//   { id, type: "stderr", text }       a line the command wrote on stderr
//   { id, type: "done", status }       the command's exit status
//   { id, type: "failed", message }    the module itself failed
/* global createGexoCommand, GEXO_COMMAND_WASM_BASE64 */
"use strict";

const OUTPUT = "/dev/gexo-output";
const OUTPUT_PIECE = 1 << 20; // bytes sent to the page at a time

let compiled = null;

function decodeBase64(text) {
  const s = atob(text);
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
  return bytes;
}

// A fresh instance of the command for every run, from the module compiled
// once: no state is left from one run to the next.
async function command(id) {
  if (compiled === null) compiled = await WebAssembly.compile(decodeBase64(GEXO_COMMAND_WASM_BASE64));
  // Standard error (and standard output, which only --help and --version
  // use) byte by byte: devices that are not terminals, so that the command
  // draws no progress bar; each line goes to the page as UTF-8 text.
  let line = [];
  const byte = (c) => {
    if (c === null) return;
    if (c !== 10) {
      line.push(c);
      return;
    }
    self.postMessage({ id, type: "stderr", text: new TextDecoder().decode(new Uint8Array(line)) });
    line = [];
  };
  return createGexoCommand({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance));
      return {};
    },
    stdout: byte,
    stderr: byte,
  });
}

self.onmessage = async (event) => {
  const { id, args, file, head } = event.data;
  try {
    const M = await command(id);
    const FS = M.FS;

    // The output device: its writes go to the page in pieces.
    let piece = new Uint8Array(OUTPUT_PIECE);
    let used = 0;
    const flush = () => {
      if (used === 0) return;
      const bytes = piece.slice(0, used);
      self.postMessage({ id, type: "output", bytes }, [bytes.buffer]);
      used = 0;
    };
    const device = FS.makedev(64, 0);
    FS.registerDevice(device, {
      open() {},
      close() {},
      read() {
        return 0;
      },
      write(stream, buffer, offset, length) {
        let from = offset;
        const end = offset + length;
        while (from < end) {
          const n = Math.min(end - from, OUTPUT_PIECE - used);
          piece.set(buffer.subarray(from, from + n), used);
          used += n;
          from += n;
          if (used === OUTPUT_PIECE) flush();
        }
        return length;
      },
    });
    FS.mkdev(OUTPUT, 0o666, device);

    // The input, in a folder of its own, under its own name (the command
    // chooses CSV by the name and names it in its messages).
    FS.mkdir("/input");
    if (file) {
      FS.mount(M.WORKERFS, { files: [file] }, "/input");
      const total = file.size;
      const read = M.WORKERFS.stream_ops.read;
      let last = 0;
      M.WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
        const n = read.call(this, stream, buffer, offset, length, position);
        const now = Date.now();
        if (now - last > 100) {
          last = now;
          self.postMessage({ id, type: "progress", done: position + n, total });
        }
        return n;
      };
    } else if (head) {
      FS.writeFile(`/input/${head.name}`, head.bytes);
    }
    FS.chdir("/input");

    let status;
    try {
      status = M.callMain(args);
    } catch (e) {
      // exit() of the command ends the run by an exception of emscripten's
      if (e && typeof e.status === "number") status = e.status;
      else throw e;
    }
    flush();
    piece = null;
    // The module's memory at the end (it only grows): for the tests, which
    // check that it does not grow with the file.
    self.postMessage({ id, type: "done", status, memory: M.HEAP8.length });
  } catch (e) {
    self.postMessage({ id, type: "failed", message: String((e && e.message) || e) });
  }
};
