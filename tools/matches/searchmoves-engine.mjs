#!/usr/bin/env node
// An engine as the match runner sees it, whose every search is restricted with
// `go ... searchmoves`: it passes the dialogue through to the real engine and appends to
// each `go` a subset of the legal moves (about half, sometimes one) plus a word that is
// no move. A bestmove outside the subset is turned into `bestmove a1a1`, which the runner
// counts as an illegal move, and the fault is told on standard error.
//
//   node tools/matches/searchmoves-engine.mjs MATCH_TOOL_DIR ENGINE [ENGINE_ARGS...]
//
// In a runner's engine list: cmd=node arg=tools/matches/searchmoves-engine.mjs arg=MATCH_TOOL_DIR arg=ENGINE
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { pathToFileURL } from 'node:url';

const [toolDir, engine, ...engineArgs] = process.argv.slice(2);
if (!toolDir || !engine) {
  process.stderr.write('usage: node tools/matches/searchmoves-engine.mjs MATCH_TOOL_DIR ENGINE [ENGINE_ARGS...]\n');
  process.exit(2);
}
// chess.js is the runner's own dependency, found from its folder.
const requireFromTool = createRequire(join(resolve(toolDir), 'package.json'));
const { Chess } = await import(pathToFileURL(requireFromTool.resolve('chess.js')).href);

const child = spawn(engine, engineArgs, { stdio: ['pipe', 'pipe', 'inherit'] });
child.on('exit', (code, signal) => process.exit(code ?? (signal ? 1 : 0)));
process.stdout.on('error', () => child.kill());

let position = new Chess();
let allowed = null;  // the moves of the search running, or null
let searches = 0;

function readPosition(line) {
  const words = line.trim().split(/\s+/);
  const movesAt = words.indexOf('moves');
  const end = movesAt < 0 ? words.length : movesAt;
  const chess = words[1] === 'fen' ? new Chess(words.slice(2, end).join(' ')) : new Chess();
  if (movesAt >= 0) {
    for (const uci of words.slice(movesAt + 1)) {
      chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
    }
  }
  return chess;
}

// Every other legal move from a changing offset; every fifth search a single move.
function subset(chess) {
  const legal = chess.moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion ?? ''));
  searches++;
  if (legal.length < 2) return legal;
  if (searches % 5 === 0) return [legal[searches % legal.length]];
  return legal.filter((_, i) => i % 2 === searches % 2);
}

createInterface({ input: process.stdin }).on('line', (line) => {
  let out = line;
  if (line.startsWith('position ')) {
    position = readPosition(line);
  } else if (line === 'go' || line.startsWith('go ')) {
    allowed = subset(position);
    out = `${line} searchmoves ${allowed.join(' ')} zz9`;
  }
  child.stdin.write(out + '\n');
});
process.stdin.on('end', () => child.stdin.end());

createInterface({ input: child.stdout }).on('line', (line) => {
  let out = line;
  if (line.startsWith('bestmove ') && allowed !== null) {
    const move = line.split(/\s+/)[1];
    if (allowed.length > 0 && !allowed.includes(move)) {
      process.stderr.write(`searchmoves-engine: bestmove ${move} is not among ${allowed.join(' ')}\n`);
      out = 'bestmove a1a1';
    }
    allowed = null;
  }
  process.stdout.write(out + '\n');
});
