// The engine's input queue, run before the Emscripten runtime (--pre-js). Lines are kept as
// UTF-8 bytes with their line feed; platform_web.cpp copies them into its own buffer.
Module.sorrelwickQueue = [];
Module.sorrelwickEnded = false;
Module.sorrelwickWake = null;

// Wakes the engine where it waits: the single-threaded one through the promise it awaits,
// the threaded one through the arrivals counter its thread waits on.
Module.sorrelwickSignal = function() {
  if (Module.sorrelwickWake) {
    var wake = Module.sorrelwickWake;
    Module.sorrelwickWake = null;
    wake();
  }
  if (!Module.calledRun || !Module["_sorrelwick_input_arrivals"]) return;
  var index = Module["_sorrelwick_input_arrivals"]() >> 2;
  if (typeof SharedArrayBuffer !== "undefined" && HEAP32.buffer instanceof SharedArrayBuffer) {
    Atomics.add(HEAP32, index, 1);
    Atomics.notify(HEAP32, index);
  } else {
    HEAP32[index]++;
  }
};

Module["sorrelwickPush"] = function(line) {
  Module.sorrelwickQueue.push(new TextEncoder().encode(String(line) + "\n"));
  Module.sorrelwickSignal();
};

Module["sorrelwickEnd"] = function() {
  Module.sorrelwickEnded = true;
  Module.sorrelwickSignal();
};

Module.sorrelwickWait = function() {
  if (Module.sorrelwickQueue.length > 0 || Module.sorrelwickEnded) return Promise.resolve();
  return new Promise(function(resolve) { Module.sorrelwickWake = resolve; });
};

Module.sorrelwickWaitForever = function() { return new Promise(function() {}); };

// The single-threaded engine's exit: the runtime stays, idle, and the holder hears the code.
Module.sorrelwickExit = function(code) {
  if (Module["onExit"]) Module["onExit"](code);
};

// One turn of the event loop: Node's setImmediate, elsewhere a message to a channel of our
// own (unlike setTimeout, not held back to 4 ms when nested).
Module.sorrelwickYield = function() {
  if (typeof setImmediate === "function") return new Promise(function(resolve) { setImmediate(resolve); });
  if (!Module.sorrelwickChannel) {
    Module.sorrelwickChannel = new MessageChannel();
    Module.sorrelwickChannel.port1.onmessage = function() {
      var resolve = Module.sorrelwickResolve;
      Module.sorrelwickResolve = null;
      if (resolve) resolve();
    };
  }
  return new Promise(function(resolve) {
    Module.sorrelwickResolve = resolve;
    Module.sorrelwickChannel.port2.postMessage(0);
  });
};

// Copies queued bytes to the heap at `at`, at most `room` of them; -1 when the input has
// ended and nothing is left.
Module.sorrelwickTake = function(at, room) {
  var queue = Module.sorrelwickQueue, written = 0;
  while (queue.length > 0 && written < room) {
    var bytes = queue[0];
    var count = Math.min(bytes.length, room - written);
    HEAPU8.set(bytes.subarray(0, count), at + written);
    written += count;
    if (count < bytes.length) {
      queue[0] = bytes.subarray(count);
      break;
    }
    queue.shift();
  }
  return written === 0 && Module.sorrelwickEnded ? -1 : written;
};
