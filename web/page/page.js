// The page: one point and whole files, converted by the gexo command itself
// in a worker (worker.js), with the command's own arguments, spellings,
// messages and output. This file builds the arguments from the form, shows
// what comes back, and keeps the page responsive: nothing here computes a
// coordinate.
/* global GEXO_WORKER_SOURCE, GEXO_MESSAGES, GEXO_WASM_BASE64, gexoInstantiate */
"use strict";

(async function () {
  const $ = (id) => document.getElementById(id);

  // ---- language ----------------------------------------------------------
  let lang = /^ja\b/i.test(navigator.language || "") ? "ja" : "en";
  const t = (key, ...args) => {
    const m = GEXO_MESSAGES[lang][key];
    return typeof m === "function" ? m(...args) : m;
  };

  // ---- zones, datums, forms of angles --------------------------------------
  // From the library's tables (its module, web/js/gexo-core.js): the zones
  // (-z N, shown by their numerals), the datums by the names of their frames
  // and those without one (-d NAME), the forms of angles (--angles).
  const lib = await gexoInstantiate(Uint8Array.from(atob(GEXO_WASM_BASE64), (c) => c.charCodeAt(0)));
  const ROMAN = lib.zones.map((z) => z.roman);
  const DATUMS = [
    ...new Set(lib.datumNames.filter((d) => d.name === d.canonical && /^[a-z]/.test(d.name)).map((d) => d.frame || d.name)),
  ].sort((a, b) => (a === "jgd2011" ? -1 : b === "jgd2011" ? 1 : 0));
  const ANGLES = lib.angleStyles;
  const SIGNS = ["geodetic", "survey"];
  const ENCODINGS = ["auto", "utf-8", "cp932"];
  const OUTPUT_ENCODINGS = ["same", "utf-8", "utf-8-bom", "cp932"];

  function fill(select, values, label, keep) {
    const old = keep ? select.value : null;
    select.textContent = "";
    for (const v of values) {
      const o = document.createElement("option");
      o.value = v;
      o.textContent = label(v);
      select.append(o);
    }
    if (old !== null && values.includes(old)) select.value = old;
  }

  function fillChoices(keep) {
    for (const s of document.querySelectorAll(".zone-select")) {
      const values = lib.zones.map((z) => String(z.number));
      if (s.id === "f-zone") values.unshift("");
      fill(s, values, (v) => (v === "" ? t("zoneFromColumn") : `${ROMAN[v - 1]} (${v})`), keep);
      if (!keep && s.id === "p-zone") s.value = "9";
    }
    for (const s of document.querySelectorAll(".datum-select")) fill(s, DATUMS, (v) => t(`datum_${v}`) || v, keep);
    for (const s of document.querySelectorAll(".angles-select")) fill(s, ANGLES, (v) => t(`angles_${v}`), keep);
    for (const s of document.querySelectorAll(".sign-select")) fill(s, SIGNS, (v) => t(`sign_${v}`), keep);
    fill($("f-encoding"), ENCODINGS, (v) => t(`enc_${v}`), keep);
    fill($("f-output-encoding"), OUTPUT_ENCODINGS, (v) => t(`enc_${v}`), keep);
  }

  function translate() {
    document.documentElement.lang = lang;
    document.title = t("title");
    // The zones' range from the table.
    const args = { lead: [ROMAN[0], ROMAN[ROMAN.length - 1]] };
    for (const e of document.querySelectorAll("[data-t]")) e.textContent = t(e.dataset.t, ...(args[e.dataset.t] || []));
    $("language").textContent = t("otherLanguage");
    $("language").setAttribute("lang", lang === "ja" ? "en" : "ja");
    fillChoices(true);
    pointLabels();
    columnChoices();
    showFileInfo();
  }

  // ---- the worker ----------------------------------------------------------
  // Started from a Blob: a page opened from a folder (file://) may not start
  // a worker from a file.
  const workerUrl = URL.createObjectURL(new Blob([GEXO_WORKER_SOURCE], { type: "text/javascript" }));
  let worker = null;
  let nextId = 1;
  const runs = new Map();

  function startWorker() {
    worker = new Worker(workerUrl);
    worker.onmessage = (e) => {
      const r = runs.get(e.data.id);
      if (r) r.on(e.data);
    };
    worker.onerror = (e) => {
      for (const r of runs.values()) r.on({ type: "failed", message: e.message || "worker error" });
      runs.clear();
    };
  }
  startWorker();

  // Runs the command; handlers: output(bytes), stderr(text), progress(done,
  // total). Resolves to { status } or rejects with the module's failure.
  function runCommand(args, input, handlers = {}) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      runs.set(id, {
        on(m) {
          if (m.type === "output") handlers.output && handlers.output(m.bytes);
          else if (m.type === "stderr") handlers.stderr && handlers.stderr(m.text);
          else if (m.type === "progress") handlers.progress && handlers.progress(m.done, m.total);
          else if (m.type === "done") {
            runs.delete(id);
            resolve({ status: m.status, memory: m.memory });
          } else if (m.type === "failed") {
            runs.delete(id);
            reject(new Error(m.message));
          }
        },
      });
      worker.postMessage({ id, args, ...input });
    });
  }

  // Stops every run: the worker goes, a new one comes.
  function stopWorker() {
    worker.terminate();
    for (const r of runs.values()) r.on({ type: "failed", message: "cancelled" });
    runs.clear();
    startWorker();
  }

  // The command line a user would type for the same result.
  function shellWord(w) {
    return /^[A-Za-z0-9_.,:\/=+-]+$/.test(w) && !w.startsWith("-") ? w : /^-[-A-Za-z0-9]+$/.test(w) ? w : `'${w.replace(/'/g, "'\\''")}'`;
  }
  const commandLine = (args) => ["gexo", ...args].map(shellWord).join(" ");

  // ---- one point -----------------------------------------------------------
  const pointDir = () => document.querySelector('input[name="dir"]:checked').value;

  function pointLabels() {
    const fwd = pointDir() === "forward";
    $("p-a-label").textContent = t(fwd ? "latitude" : "x");
    $("p-b-label").textContent = t(fwd ? "longitude" : "y");
    $("r-a-label").textContent = t(fwd ? "x" : "latitude");
    $("r-b-label").textContent = t(fwd ? "y" : "longitude");
    $("r-c-label").textContent = t($("p-sign").value === "survey" ? "convergenceSurvey" : "convergenceGeodetic");
    $("p-a").placeholder = fwd ? "36°06′13.58925″" : "11543.6883";
    $("p-b").placeholder = fwd ? "140°05′16.27815″" : "22916.2436";
  }

  function pointArgs(a, b) {
    const args = [pointDir(), "-z", $("p-zone").value, "-d", $("p-datum").value, "-c", "-k"];
    if ($("p-angles").value !== "decimal") args.push("--angles", $("p-angles").value);
    if ($("p-sign").value !== "geodetic") args.push("--convergence-sign", $("p-sign").value);
    const p = $("p-decimals").value.trim();
    if (p !== "" && p !== "4") args.push("-p", p);
    args.push("--", a, b);
    return args;
  }

  let pointRun = 0;
  async function convertPoint() {
    const a = $("p-a").value.trim();
    const b = $("p-b").value.trim();
    const message = $("point-message");
    const show = (values) => ["r-a", "r-b", "r-c", "r-k"].forEach((id, i) => ($(id).textContent = values[i] || ""));
    if (a === "" || b === "") {
      show([]);
      message.textContent = a === "" && b === "" ? "" : t("needBoth");
      $("point-command").textContent = "";
      return;
    }
    const args = pointArgs(a, b);
    $("point-command").textContent = commandLine(args.filter((w) => w !== "--" || a.startsWith("-") || b.startsWith("-")));
    const mine = ++pointRun;
    const chunks = [];
    const errors = [];
    let status;
    try {
      const run = args.slice(0, -3).concat(["-o", "/dev/gexo-output"], args.slice(-3));
      ({ status } = await runCommand(run, {}, { output: (x) => chunks.push(x), stderr: (s) => errors.push(s) }));
    } catch (e) {
      if (mine !== pointRun) return;
      show([]);
      message.textContent = t("failed", e.message);
      return;
    }
    if (mine !== pointRun) return; // a newer point was asked for meanwhile
    const text = new TextDecoder().decode(concat(chunks)).trim();
    const fields = text.split(/\s+/);
    // A bad value: the command's message, and no number at all.
    if (status !== 0 || fields.length !== 4 || fields.some((f) => f === "nan")) {
      show([]);
      message.textContent = errors.length > 0 ? errors.join("\n") : t("failed", `exit status ${status}`);
      return;
    }
    // Warnings (a point outside Japan, far from its zone) come with numbers.
    message.textContent = errors.join("\n");
    message.className = errors.length > 0 ? "message warning" : "message";
    show(fields);
  }

  function concat(chunks) {
    const n = chunks.reduce((s, c) => s + c.length, 0);
    const all = new Uint8Array(n);
    let at = 0;
    for (const c of chunks) {
      all.set(c, at);
      at += c.length;
    }
    return all;
  }

  $("point").addEventListener("submit", (e) => {
    e.preventDefault();
    $("point-message").className = "message";
    convertPoint();
  });
  for (const r of document.querySelectorAll('input[name="dir"]')) {
    r.addEventListener("change", () => {
      $("p-a").value = "";
      $("p-b").value = "";
      pointLabels();
      convertPoint();
    });
  }
  for (const id of ["p-zone", "p-datum", "p-angles", "p-sign", "p-decimals"]) {
    $(id).addEventListener("change", () => {
      pointLabels();
      convertPoint();
    });
  }

  // ---- files ---------------------------------------------------------------
  let file = null;
  let header = []; // the fields of the first line, for the column choices
  let encodingShown = "";
  const fileDir = () => document.querySelector('input[name="fdir"]:checked').value;
  const PREVIEW_BYTES = 64 * 1024;
  const PREVIEW_ROWS = 8;

  function columnChoices() {
    const fwd = fileDir() === "forward";
    const names = header.length > 0 ? header : [];
    const auto = [""];
    const label = (v) => (v === "" ? t("automatic") : v);
    fill($("f-col-a"), auto.concat(names.filter((n) => n !== "")), label, true);
    fill($("f-col-b"), auto.concat(names.filter((n) => n !== "")), label, true);
    fill($("f-zone-column"), auto.concat(names.filter((n) => n !== "")), label, true);
    const la = document.querySelector('label:has(#f-col-a) span');
    const lb = document.querySelector('label:has(#f-col-b) span');
    if (la) la.textContent = t(fwd ? "columnLat" : "columnX");
    if (lb) lb.textContent = t(fwd ? "columnLon" : "columnY");
  }

  function fileArgs() {
    const args = [fileDir()];
    const zone = $("f-zone").value;
    const zoneColumn = $("f-zone-column").value;
    if (zone !== "") args.push("-z", zone);
    if (zoneColumn !== "") args.push("--zone-column", zoneColumn);
    args.push("-d", $("f-datum").value);
    const a = $("f-col-a").value;
    const b = $("f-col-b").value;
    if (a !== "" && b !== "") args.push("--columns", `${a},${b}`);
    if ($("f-encoding").value !== "auto") args.push("--encoding", $("f-encoding").value);
    if ($("f-output-encoding").value !== "same") args.push("--output-encoding", $("f-output-encoding").value);
    if ($("f-c").checked) args.push("-c");
    if ($("f-k").checked) args.push("-k");
    if ($("f-r").checked) args.push("-r");
    if ($("f-en").checked) args.push("--en");
    if ($("f-fast").checked) args.push("--fast");
    if ($("f-angles").value !== "decimal") args.push("--angles", $("f-angles").value);
    if ($("f-sign").value !== "geodetic") args.push("--convergence-sign", $("f-sign").value);
    const p = $("f-decimals").value.trim();
    if (p !== "" && p !== "4") args.push("-p", p);
    const skip = $("f-skip").value.trim();
    if (skip !== "" && skip !== "0") args.push("--skip-lines", skip);
    return args;
  }

  // The arguments for the worker: the command's, with the input under its
  // own name and the output to the worker's device, one thread, no bar.
  const workerArgs = (args, name) => args.concat(["-i", name, "-o", "/dev/gexo-output", "-j", "1", "--progress", "never"]);
  const outputName = (name) => {
    const dot = name.lastIndexOf(".");
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const ext = dot > 0 ? name.slice(dot) : ".txt";
    return `${stem}_${fileDir() === "forward" ? "xy" : "latlon"}${ext}`;
  };

  function showCommand() {
    if (!file) {
      $("file-command").textContent = "";
      return;
    }
    $("file-command").textContent = commandLine(fileArgs().concat(["-i", file.name, "-o", outputName(file.name)]));
  }

  function showFileInfo() {
    if (!file) {
      $("file-info").textContent = "";
      return;
    }
    $("file-info").textContent = t("fileInfo", file.name, file.size, encodingShown);
  }

  // Text for the eyes only (the preview): UTF-8, or Shift_JIS where it is
  // not UTF-8. The conversion reads the bytes itself.
  function decodeForDisplay(bytes) {
    try {
      return { text: new TextDecoder("utf-8", { fatal: true }).decode(bytes), enc: "UTF-8" };
    } catch {
      return { text: new TextDecoder("shift_jis").decode(bytes), enc: "Shift_JIS" };
    }
  }

  // The first lines of the file, whole (a piece of at most PREVIEW_BYTES).
  async function head(f) {
    const bytes = new Uint8Array(await f.slice(0, PREVIEW_BYTES).arrayBuffer());
    if (f.size <= PREVIEW_BYTES) return bytes;
    const end = bytes.lastIndexOf(10);
    return end > 0 ? bytes.slice(0, end + 1) : bytes;
  }

  function splitLine(line, delimiter) {
    if (delimiter === null) return line.trim().split(/\s+/);
    const out = [];
    let cur = "";
    let quoted = false;
    for (let i = 0; i < line.length; ++i) {
      const c = line[i];
      if (quoted) {
        if (c === '"' && line[i + 1] === '"') {
          cur += '"';
          ++i;
        } else if (c === '"') quoted = false;
        else cur += c;
      } else if (c === '"' && cur === "") quoted = true;
      else if (c === delimiter) {
        out.push(cur.trim());
        cur = "";
      } else cur += c;
    }
    out.push(cur.trim());
    return out;
  }

  const delimiterOf = (name) => (/\.csv$/i.test(name) ? "," : /\.tsv$/i.test(name) ? "\t" : null);

  // The preview: the command run on the first lines with the options chosen,
  // its output shown as a table (the input's columns and the results it
  // appends), and its messages.
  let previewRun = 0;
  async function preview() {
    if (!file) return;
    showCommand();
    const mine = ++previewRun;
    const bytes = await head(file);
    const chunks = [];
    const errors = [];
    let status;
    try {
      ({ status } = await runCommand(workerArgs(fileArgs(), file.name), { head: { name: file.name, bytes } }, {
        output: (x) => chunks.push(x),
        stderr: (s) => errors.push(s),
      }));
    } catch (e) {
      if (mine === previewRun) $("file-message").textContent = t("failed", e.message);
      return;
    }
    if (mine !== previewRun) return;
    const delimiter = delimiterOf(file.name);
    const out = decodeForDisplay(concat(chunks)).text.split(/\r?\n/).filter((l) => l !== "").slice(0, PREVIEW_ROWS + 1);
    const table = $("preview-table");
    table.textContent = "";
    out.forEach((line, i) => {
      const tr = document.createElement("tr");
      for (const cell of splitLine(line, delimiter)) {
        const td = document.createElement(i === 0 && header.length > 0 ? "th" : "td");
        td.textContent = cell;
        tr.append(td);
      }
      table.append(tr);
    });
    $("preview").hidden = out.length === 0;
    // Only messages about the run as a whole stop the conversion here: the
    // rows of a piece may be cut, and it says nothing of the rest.
    $("file-message").textContent = status === 2 || (out.length === 0 && errors.length > 0) ? errors.join("\n") : "";
    $("file-message").className = "message";
    $("run").disabled = status === 2;
  }

  async function chooseFile(f) {
    file = f;
    $("download-box").hidden = true;
    $("file-log").textContent = "";
    $("file-message").textContent = "";
    $("preview").hidden = true;
    header = [];
    if (f.size === 0) {
      encodingShown = "";
      showFileInfo();
      $("file-message").textContent = t("emptyFile", f.name);
      $("run").disabled = true;
      return;
    }
    const bytes = await head(f);
    const shown = decodeForDisplay(bytes);
    encodingShown = shown.enc;
    if (bytes.length >= 2 && ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff))) {
      encodingShown = "UTF-16";
    }
    const first = shown.text.replace(/^\uFEFF/, "").split(/\r?\n/).find((l) => l.trim() !== "" && !l.startsWith("#"));
    if (first !== undefined && first.length < 4096) {
      const fields = splitLine(first, delimiterOf(f.name));
      // Column names only when the first line is not all numbers.
      if (fields.some((x) => !/^[-+]?[0-9.]+$/.test(x))) header = fields;
    }
    showFileInfo();
    columnChoices();
    $("run").disabled = false;
    await preview();
  }

  $("file").addEventListener("change", () => {
    if ($("file").files.length > 0) chooseFile($("file").files[0]);
  });
  const drop = $("drop");
  drop.addEventListener("dragover", (e) => {
    e.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    if (e.dataTransfer.files.length > 0) chooseFile(e.dataTransfer.files[0]);
  });
  // A file dropped anywhere else does not replace the page.
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("drop", (e) => e.preventDefault());

  for (const e of $("options").querySelectorAll("input, select")) {
    e.addEventListener("change", () => {
      if (e.name === "fdir") columnChoices();
      preview();
    });
  }

  let downloadUrl = null;
  let converting = false;

  $("options").addEventListener("submit", async (e) => {
    e.preventDefault();
    if (!file || converting) return;
    converting = true;
    const args = fileArgs();
    const name = outputName(file.name);
    $("download-box").hidden = true;
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    $("file-log").textContent = "";
    $("file-message").textContent = "";
    $("progress-box").hidden = false;
    $("progress").value = 0;
    $("progress-text").textContent = t("starting");
    $("run").disabled = true;
    $("cancel").hidden = false;
    // The output in Blobs of a few pieces each, which the browser may keep
    // out of the page's memory.
    let parts = [];
    let pending = [];
    let bytesOut = 0;
    const log = [];
    const started = performance.now();
    try {
      const { status, memory } = await runCommand(workerArgs(args, file.name), { file }, {
        output(bytes) {
          pending.push(bytes);
          bytesOut += bytes.length;
          if (pending.length >= 16) {
            parts.push(new Blob(pending));
            pending = [];
          }
        },
        stderr(text) {
          log.push(text);
          if (log.length <= 200) {
            const li = document.createElement("li");
            li.textContent = text;
            $("file-log").append(li);
          }
        },
        progress(done, total) {
          $("progress").value = total > 0 ? done / total : 0;
          $("progress-text").textContent = t("progress", done, total);
        },
      });
      parts.push(new Blob(pending));
      const blob = new Blob(parts, { type: "application/octet-stream" });
      $("progress").dataset.workerMemory = String(memory);
      parts = pending = null;
      $("progress").value = 1;
      const seconds = ((performance.now() - started) / 1000).toFixed(1);
      if (status === 2 || (status !== 0 && bytesOut === 0)) {
        // Wrong arguments or an unreadable file: nothing to download.
        $("file-message").textContent = log.join("\n");
        $("progress-text").textContent = t("stopped");
      } else {
        downloadUrl = URL.createObjectURL(blob);
        const a = $("download");
        a.href = downloadUrl;
        a.download = name;
        a.textContent = t("downloadName", name, blob.size);
        $("download-box").hidden = false;
        $("progress-text").textContent = t(status === 0 ? "doneOk" : "doneWithBad", seconds);
        if (status !== 0) $("file-message").textContent = log[log.length - 1] || "";
        a.focus();
      }
    } catch (err) {
      $("file-message").textContent = err.message === "cancelled" ? t("cancelled") : t("failed", err.message);
      $("progress-text").textContent = t("stopped");
    } finally {
      converting = false;
      $("run").disabled = false;
      $("cancel").hidden = true;
    }
  });

  $("cancel").addEventListener("click", () => {
    stopWorker();
    $("run").focus();
  });

  $("language").addEventListener("click", () => {
    lang = lang === "ja" ? "en" : "ja";
    translate();
  });

  fillChoices(false);
  translate();
  showCommand();
})();
