#!/usr/bin/env node
// The WebAssembly engine on standard input and output, as a native engine runs: for a GUI,
// fastchess or node-uci. SORRELWICK_THREADS=1 picks the threaded variant.
"use strict";
const readline = require("readline");
const { start } = require("../node.js");

let engine = null;
const waiting = [];
const input = readline.createInterface({ input: process.stdin, terminal: false });
input.on("line", (line) => (engine ? engine.send(line) : waiting.push(line)));
// The end of input ends the engine as it ends a native one: after the search that runs.
input.on("close", () => (engine ? engine.end() : waiting.push(null)));

// The command line goes to the engine as a native one's does ("sorrelwick bench").
start({ threads: process.env.SORRELWICK_THREADS === "1", arguments: process.argv.slice(2) }).then((started) => {
  engine = started;
  engine.onLine((line) => process.stdout.write(line + "\n"));
  engine.exited.then((code) => process.exit(code));
  waiting.forEach((line) => (line === null ? engine.end() : engine.send(line)));
});
