// The module API in a browser: the engine in a Web Worker of the package's worker script.
// start({ url }) takes the script's URL where a bundler does not resolve it by itself.
export function start(options = {}) {
  const url = options.url || new URL("./sorrelwick.js", import.meta.url);
  const worker = new Worker(url);
  const listeners = new Set();
  let exitedResolve;
  const exited = new Promise((resolve) => (exitedResolve = resolve));
  worker.onmessage = (event) => listeners.forEach((listener) => listener(String(event.data)));
  const engine = {
    variant: self.crossOriginIsolated ? "threads" : "single",
    worker,
    exited,
    send(text) {
      worker.postMessage(String(text));
    },
    onLine(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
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
    writeFile(name, bytes) {
      worker.postMessage({ book: bytes, name: String(name).replace(/^\//, "") });
    },
    quit() {
      worker.postMessage("quit");
      setTimeout(() => {
        worker.terminate();
        exitedResolve(0);
      }, 100);
      return exited;
    },
  };
  return Promise.resolve(engine);
}
