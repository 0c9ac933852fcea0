// The module API under Node: the engine runs in this process (its threaded variant on worker
// threads of its own), UCI lines in through send(), the engine's lines out to the listeners.
"use strict";
const fs = require("fs");
const path = require("path");

const VARIANTS = { single: "sorrelwick-single", threads: "sorrelwick-threads" };

function engineFromRuntime(config, exited) {
  const listeners = new Set();
  // Lines written before anyone listens (the banner, a bench run from the command line) wait
  // for the first listener.
  let early = [];
  config.emit = (line) => (early ? early.push(line) : listeners.forEach((listener) => listener(line)));
  const engine = {
    variant: config.variant,
    exited,
    send(text) {
      String(text).split("\n").forEach((line) => {
        if (line !== "") config.sorrelwickPush(line);
      });
    },
    onLine(listener) {
      listeners.add(listener);
      if (early) {
        const waiting = early;
        early = null;
        waiting.forEach((line) => listener(line));
      }
      return () => listeners.delete(listener);
    },
    // Resolves with the first line from now on that passes the test (a prefix or a function).
    waitFor(test, timeoutMs = 0) {
      const passes = typeof test === "function" ? test : (line) => line.startsWith(test);
      return new Promise((resolve, reject) => {
        let timer = null;
        const off = engine.onLine((line) => {
          if (!passes(line)) return;
          off();
          if (timer) clearTimeout(timer);
          resolve(line);
        });
        if (timeoutMs > 0)
          timer = setTimeout(() => {
            off();
            reject(new Error(`no line passing ${test} within ${timeoutMs} ms`));
          }, timeoutMs);
      });
    },
    // The engine's WebAssembly memory now, in bytes.
    memoryBytes() {
      return config.HEAP8.buffer.byteLength;
    },
    end() {
      config.sorrelwickEnd();
    },
    writeFile(name, bytes) {
      config.FS.writeFile(name, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    },
    quit() {
      engine.send("quit");
      return exited;
    },
  };
  return engine;
}

// start({ threads }): a running engine; threads: true picks the threaded variant.
// options.arguments: the engine's command line (none by default, whatever this process has).
function start(options = {}) {
  const variant = options.threads ? "threads" : "single";
  const name = VARIANTS[variant];
  const factory = require(path.join(__dirname, name + ".js"));
  let exitedResolve;
  let ended = false;
  const exited = new Promise((resolve) => (exitedResolve = resolve));
  const config = {
    variant,
    // Handing the bytes in spares the runtime its fetch, which Node cannot do on a file path.
    wasmBinary: fs.readFileSync(path.join(__dirname, name + ".wasm")),
    locateFile: (file) => path.join(__dirname, file),
    arguments: (options.arguments || []).map(String),
    print: (line) => config.emit && config.emit(line),
    printErr: (line) => config.emit && config.emit("info string " + line),
    onExit: (code) => {
      ended = true;
      exitedResolve(code);
    },
    // The runtime's own exit would end this process: it only ends the engine. Before the
    // engine's exit it is the runtime's word that main has returned into the event loop,
    // which the throw leaves as the runtime expects.
    quit: (code, toThrow) => {
      if (!ended) throw toThrow;
    },
  };
  const engine = engineFromRuntime(config, exited);
  return factory(config).then(() => engine);
}

module.exports = { start };
