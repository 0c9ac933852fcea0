// The WebAssembly engine under Node, both variants, against the native build:
//   node --test tests/web/
// SORRELWICK_WEB_PACKAGE names the package folder that tools/ci/build-web made (default
// build-web/sorrelwick-web) and SORRELWICK_ENGINE the native engine (default build/sorrelwick).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const packageDir = path.resolve(process.env.SORRELWICK_WEB_PACKAGE || path.join(repo, "build-web/sorrelwick-web"));
const nativeEngine = path.resolve(process.env.SORRELWICK_ENGINE || path.join(repo, "build/sorrelwick"));
const { start } = createRequire(import.meta.url)(packageDir);
const WAIT_MS = 120000;  // waits for events, never a judge of speed

// The lines of a program fed `input`, its standard input kept open until a line passes
// `until` (the end of input, like "quit", ends a search at once).
function converse(command, args, input, until) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ["pipe", "pipe", "inherit"] });
    const lines = [];
    let rest = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text) => {
      const parts = (rest + text).split("\n");
      rest = parts.pop();
      for (const line of parts) {
        lines.push(line);
        if (until.test(line)) child.stdin.end();
      }
    });
    child.on("error", reject);
    child.on("close", (code) => (code === 0 ? resolve(lines) : reject(new Error(`${command} ended with ${code}`))));
    child.stdin.write(input + "\n");
  });
}
const runNative = (input, until) => converse(nativeEngine, [], input, until);

// Every line of the engine until the one passing `until`.
async function collect(engine, lines, until) {
  const seen = [];
  const off = engine.onLine((line) => seen.push(line));
  const last = engine.waitFor(until, WAIT_MS);
  engine.send(lines);
  await last;
  off();
  return seen;
}

const BENCH_RESULT = /^\d+ nodes \d+ nps$/;
const isBenchResult = (line) => BENCH_RESULT.test(line);
const benchTotal = (lines) => lines.find(isBenchResult)?.split(" ")[0];
// The node count of each finished iteration and the final count: equal searches give equal lists.
const nodeTrace = (lines) =>
  lines.filter((line) => /^info (multipv 1 )?depth \d+ .*nodes \d+/.test(line) || /^info time \d+ nodes/.test(line))
    .map((line) => line.replace(/ (time|nps|cpuload|hashfull) \d+/g, ""));

for (const variant of ["single", "threads"]) {
  describe(`${variant}-threaded variant`, () => {
    test("a UCI conversation: listing, options, MultiPV, WDL, levels, Chess960", async () => {
      const engine = await start({ threads: variant === "threads" });
      const listing = await collect(engine, "uci", "uciok");
      assert.ok(listing.includes("id name Sorrelwick 1.0 beta"));
      const threads = listing.find((line) => line.startsWith("option name Threads "));
      if (variant === "single") {
        assert.equal(threads, "option name Threads type spin default 1 min 1 max 1");
      } else {
        // Listed with the count in force: the processors the runtime reports, at most 16.
        const match = /^option name Threads type spin default (\d+) min 1 max 16$/.exec(threads);
        assert.ok(match && Number(match[1]) >= 1 && Number(match[1]) <= 16, threads);
      }
      assert.ok(listing.includes("option name Hash type spin default 16 min 4 max 1024"));
      assert.ok(!listing.some((line) => line.startsWith("option name Syzygy")));
      assert.ok(listing.some((line) => line.startsWith("info string") && line.includes("Bitbases Path")));

      const multipv = await collect(engine,
        "setoption name MultiPV value 3\nsetoption name UCI_ShowWDL value true\nposition startpos moves e2e4\ngo depth 6",
        "bestmove");
      for (const row of [1, 2, 3])
        assert.ok(multipv.some((line) => new RegExp(`^info multipv ${row} depth 6 .* wdl \\d+ \\d+ \\d+ `).test(line)), `row ${row}`);
      assert.match(multipv.at(-1), /^bestmove [a-h][1-8][a-h][1-8]/);

      const level = await collect(engine,
        "setoption name MultiPV value 1\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1200\n" +
        "ucinewgame\nposition startpos\ngo movetime 200", "bestmove");
      assert.match(level.at(-1), /^bestmove [a-h][1-8][a-h][1-8]/);

      // Chess960: castling is written as the king taking its rook.
      const chess960 = await collect(engine,
        "setoption name UCI_LimitStrength value false\nsetoption name UCI_Chess960 value true\n" +
        "position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9\ngo depth 5", "bestmove");
      assert.match(chess960.at(-1), /^bestmove [a-h][1-8][a-h][1-8]/);

      // The solved ending: bishop and knight score as a won ending once the solution is ready
      // (at once on one thread, which builds it inside the position command).
      let decided = false;
      const deadline = Date.now() + WAIT_MS;
      while (!decided && Date.now() < deadline) {
        const ending = await collect(engine, "setoption name UCI_Chess960 value false\n" +
          "position fen 8/8/8/4k3/8/8/8/KBN5 w - - 0 1\ngo depth 8", "bestmove");
        decided = ending.some((line) => /score (cp [1-9]\d{4,}|mate \d+)/.test(line));
        if (!decided) await new Promise((resolve) => setTimeout(resolve, 200));
      }
      assert.ok(decided, "the bishop and knight solution never scored");
      assert.equal(await engine.quit(), 0);
    });

    test("isready, ponderhit and stop answered while the search runs", async () => {
      const engine = await start({ threads: variant === "threads" });
      await collect(engine, "uci\nsetoption name Threads value 2\nisready", "readyok");
      const lines = [];
      const off = engine.onLine((line) => lines.push(line));
      engine.send("position startpos\ngo infinite");
      await engine.waitFor("info multipv 1 depth 8", WAIT_MS);
      engine.send("isready");
      await engine.waitFor("readyok", WAIT_MS);
      assert.ok(!lines.some((line) => line.startsWith("bestmove")), "an infinite search ended by itself");
      engine.send("stop");
      await engine.waitFor("bestmove", WAIT_MS);

      // A ponder search holds its answer until ponderhit turns it into a timed one.
      engine.send("position startpos moves e2e4 e7e5\ngo ponder wtime 2000 btime 2000");
      await engine.waitFor("info multipv 1 depth 4", WAIT_MS);
      engine.send("ponderhit");
      await engine.waitFor("bestmove", WAIT_MS);
      off();
      assert.equal(await engine.quit(), 0);
    });

    test("bench signature and a node-limited search equal to the native build", async () => {
      const native = await runNative("bench", BENCH_RESULT);
      const engine = await start({ threads: variant === "threads" });
      const bench = await collect(engine, "bench", isBenchResult);
      assert.equal(benchTotal(bench), benchTotal(native));

      const search = "uci\nsetoption name Threads value 1\nposition fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n" +
                     "go nodes 200000";
      const wasm = await collect(engine, search, "bestmove");
      const reference = await runNative(search, /^bestmove/);
      assert.deepEqual(nodeTrace(wasm), nodeTrace(reference));
      assert.equal(wasm.at(-1), reference.find((line) => line.startsWith("bestmove")));
      assert.equal(await engine.quit(), 0);
    });
  });
}

// A Polyglot book of one entry: the start position answered by a2a3, which no search plays.
export function oneMoveBook() {
  const bytes = new Uint8Array(16);
  const view = new DataView(bytes.buffer);
  view.setBigUint64(0, 0x463b96181691fc9cn);  // the start position's key
  view.setUint16(8, (8 << 6) | 16);             // a2a3: from square 8, to square 16
  view.setUint16(10, 1);                        // weight
  return bytes;
}

test("an opening book handed in as bytes answers from the engine's file system", async () => {
  const engine = await start();
  engine.writeFile("/book.bin", oneMoveBook());
  const lines = await collect(engine, "uci\nsetoption name BookFile value /book.bin\nposition startpos\ngo depth 5",
    "bestmove");
  assert.equal(lines.at(-1).split(" ")[1], "a2a3");
  assert.equal(await engine.quit(), 0);
});

test("the bin speaks UCI on standard input and output", async () => {
  const lines = await converse(process.execPath, [path.join(packageDir, "bin/sorrelwick.js")],
    "uci\nisready\nposition startpos\ngo depth 4", /^bestmove/);
  assert.ok(lines.includes("uciok") && lines.includes("readyok"));
  assert.match(lines.at(-1), /^bestmove [a-h][1-8][a-h][1-8]/);
});
