// The worker script a page hands to `new Worker(url)`: UCI lines in through postMessage, the
// engine's lines out through onmessage, one string each. It loads the threaded engine when the
// page is cross-origin isolated (SharedArrayBuffer and WebAssembly threads), the single-threaded
// one otherwise; the engine's files are looked up beside this script.
(function () {
  "use strict";
  var base = self.location.href.replace(/[^/]*([?#].*)?$/, "");
  var threaded = false;
  try {
    threaded = self.crossOriginIsolated === true && typeof SharedArrayBuffer === "function" &&
      new WebAssembly.Memory({ initial: 1, maximum: 1, shared: true }).buffer instanceof SharedArrayBuffer;
  } catch (error) {
    threaded = false;
  }
  var variant = threaded ? "sorrelwick-threads" : "sorrelwick-single";
  var engine = null;
  var waiting = [];  // lines sent before the engine was ready

  self.onmessage = function (event) {
    var data = event.data;
    // An opening book handed in as bytes: { book: ArrayBuffer|Uint8Array, name?: string }.
    if (data && typeof data === "object" && data.book) {
      var write = function () {
        engine.FS.writeFile("/" + (data.name || "book.bin"), new Uint8Array(data.book));
      };
      if (engine) write();
      else waiting.push(write);
      return;
    }
    String(data).split("\n").forEach(function (line) {
      if (line === "") return;
      if (engine) engine.sorrelwickPush(line);
      else waiting.push(line);
    });
  };

  importScripts(base + variant + ".js");
  var factory = threaded ? self.SorrelwickThreads : self.SorrelwickSingle;
  factory({
    locateFile: function (name) { return base + name; },
    // Each pthread's worker loads the engine's own script, not this one.
    mainScriptUrlOrBlob: base + variant + ".js",
    print: function (line) { self.postMessage(line); },
    printErr: function (line) { self.postMessage("info string " + line); },
  }).then(function (module) {
    engine = module;
    waiting.forEach(function (item) {
      if (typeof item === "function") item();
      else engine.sorrelwickPush(item);
    });
    waiting = null;
  });
})();
