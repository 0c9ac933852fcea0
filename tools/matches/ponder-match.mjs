#!/usr/bin/env node
// Games in which engines ponder, played as a GUI plays them: after each bestmove with a
// ponder move, the engine searches the expected reply with `go ponder`; the opponent's
// actual move then becomes `ponderhit` (its clock starts there) or `stop` followed by a
// normal search. The UCI match runner has no ponder mode, so this borrows its engine
// handling, move checking and reports and adds the ponder dialogue.
//
//   node tools/matches/ponder-match.mjs MATCH_TOOL_DIR [--ponder 1|2|both] RUNNER_ARGS...
//
// RUNNER_ARGS are the runner's own (--engine ..., --tc, --games, --concurrency, --seed,
// --openings, --json, --log, --margin, --maxplies, --uci-timeout, --fail-on-events);
// only --tc limits make sense here. Every event the runner counts is counted the same
// way, plus these ponder faults (as malformed lines, or as the runner's loss types):
//   - a bestmove during `go ponder` before ponderhit or stop (malformed line, game lost);
//   - no bestmove within STOP_REPLY_MS of a stop (no bestmove, game lost);
//   - a bestmove after a stop that is illegal in the pondered position (illegal move);
//   - the clock after ponderhit: running over it is a time forfeit, as in normal play.
// Exit codes as the runner's: 0 done, 2 usage, 3 events with --fail-on-events.
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const STOP_REPLY_MS = 1000;  // how long a stopped ponder search may take to answer
const GRACE_MS = 1000;       // after the flag falls: late bestmove versus no bestmove
const COLOUR = { w: 'White', b: 'Black' };
const OTHER = { w: 'b', b: 'w' };
const lossFor = (side) => (side === 'w' ? '0-1' : '1-0');

const [toolDir, ...rest] = process.argv.slice(2);
if (!toolDir || toolDir.startsWith('--')) {
  process.stderr.write('usage: node tools/matches/ponder-match.mjs MATCH_TOOL_DIR [--ponder 1|2|both] RUNNER_ARGS...\n');
  process.exit(2);
}
const lib = async (name) => import(pathToFileURL(join(resolve(toolDir), 'lib', name)).href);
const { parseArgs, UsageError } = await lib('args.mjs');
const { UciEngine, resolveCommand, killAllEngines, liveEngines, now, msBetween, sleep } = await lib('engine.mjs');
const { rulesVerdict } = await lib('game.mjs');
const { playUci, firstIllegal } = await lib('moves.mjs');
const { loadOpenings } = await lib('openings.mjs');
const { shuffled } = await lib('rng.mjs');
const { summaryJson, summaryText, pointsForFirst } = await lib('report.mjs');
const { checkOptionValue } = await lib('uci-parse.mjs');
const { LineChecker } = await lib('line-checker.mjs');
// chess.js is the runner's own dependency, found from its folder.
const requireFromTool = createRequire(join(resolve(toolDir), 'package.json'));
const { Chess, DEFAULT_POSITION } = await import(pathToFileURL(requireFromTool.resolve('chess.js')).href);

let ponderWho = 'both';
const runnerArgs = [];
for (let i = 0; i < rest.length; i++) {
  if (rest[i] === '--ponder') ponderWho = rest[++i];
  else runnerArgs.push(rest[i]);
}
if (!['1', '2', 'both'].includes(ponderWho)) {
  process.stderr.write(`--ponder takes 1, 2 or both, got '${ponderWho}'\n`);
  process.exit(2);
}
let S;
try {
  S = parseArgs(runnerArgs);
  if (!S.tc) throw new UsageError('pondering needs a clock: give --tc');
} catch (err) {
  if (!(err instanceof UsageError)) throw err;
  process.stderr.write(`error: ${err.message}\n`);
  process.exit(2);
}
const ponders = [ponderWho !== '2', ponderWho !== '1'];

// Start each engine once: it must run, and its options must exist and fit their ranges.
async function probeEngine(engineSetup, k) {
  const label = `engine ${k + 1} (${engineSetup.cmd})`;
  const path = resolveCommand(engineSetup.cmd);
  if (!path) throw new Error(`${label}: no executable found`);
  const cfg = { ...engineSetup, path, dir: engineSetup.dir ? resolve(engineSetup.dir) : null, uciOptions: [] };
  const e = new UciEngine(cfg);
  try {
    const h = await e.handshake(S.uciTimeoutMs);
    if (!h.ok) throw new Error(`${label}: ${h.reason}`);
    const options = [...engineSetup.options];
    // A GUI that ponders tells the engine so.
    if (ponders[k] && e.declared.has('ponder') && !options.some(([n]) => n.toLowerCase() === 'ponder')) {
      options.push(['Ponder', 'true']);
    }
    for (const [name, rawValue] of options) {
      const decl = e.declared.get(name.toLowerCase());
      if (!decl) throw new Error(`${label}: does not declare an option named '${name}'`);
      const value = decl.type === 'check' ? rawValue.toLowerCase() : rawValue;
      const err = checkOptionValue(decl, value);
      if (err) throw new Error(`${label}: ${err}`);
      cfg.uciOptions.push([decl.name, value, decl.type]);
    }
    cfg.name = engineSetup.name ?? e.idName ?? basename(path);
    cfg.idName = e.idName;
  } finally {
    await e.quit();
  }
  return cfg;
}

// Waits for a search promise at most ms; resolves with null when the time runs out.
const within = (promise, ms) =>
  Promise.race([promise, new Promise((r) => setTimeout(() => r(null), Math.max(1, Math.ceil(ms))))]);

async function playGame(job, ctx) {
  const idx = { w: job.whiteIdx, b: 1 - job.whiteIdx };
  const cfg = { w: ctx.engines[idx.w], b: ctx.engines[idx.b] };
  const chess = new Chess(job.opening.fen);
  const startFen = chess.fen();
  const rec = {
    round: job.round,
    white: cfg.w.name,
    black: cfg.b.name,
    whiteIdx: job.whiteIdx,
    opening: { index: job.opening.index, fen: startFen },
    startFen,
    moves: [],
    result: '*',
    termination: 'unterminated',
    key: 'unterminated',
    reason: '',
    events: [],
    durationMs: 0,
    finalFen: startFen,
    log: null,
  };
  const t0 = Date.now();
  const uciMoves = [];
  let over = false;
  const event = (side, type, detail, extra = {}) =>
    rec.events.push({ engine: idx[side], side, type, detail, ply: rec.moves.length, fen: chess.fen(), ...extra });
  const finish = (v) => {
    if (over) return;
    over = true;
    Object.assign(rec, { result: v.result, termination: v.termination, key: v.key, reason: v.reason });
  };
  const lineChecks = [];
  const checkLine = (side, fen, moves, what) => {
    const at = { ply: rec.moves.length, fen };
    lineChecks.push(
      ctx.lines.check(fen, moves).then((bad) => {
        if (bad >= 0) event(side, 'illegalPv', `${what} move ${bad + 1} '${moves[bad]}' is illegal: ${moves.join(' ')}`, at);
      }),
    );
  };

  // A crash at any moment ends the game, also while the engine ponders.
  let abortResolve;
  const aborted = new Promise((r) => (abortResolve = r));
  const eng = {};
  for (const side of ['w', 'b']) {
    const e = new UciEngine(cfg[side]);
    eng[side] = e;
    e.on('malformed', ({ line, reason }) => {
      if (!over) event(side, 'malformedLines', `${reason}: ${line}`);
    });
    e.on('dead', ({ expected, reason }) => {
      if (over || expected) return;
      event(side, 'crashes', `engine ${reason}`);
      abortResolve({ result: lossFor(side), termination: 'abandoned', key: 'crash', reason: `${COLOUR[side]}'s engine ${reason}` });
    });
  }
  const prepare = async (side) => {
    const e = eng[side];
    const h = await e.handshake(S.uciTimeoutMs);
    if (!h.ok) return h;
    const c = await e.configure(cfg[side].uciOptions, S.uciTimeoutMs);
    if (!c.ok) return c;
    return e.newGame(S.uciTimeoutMs);
  };
  const ready = await Promise.all([prepare('w'), prepare('b')]);
  for (const [k, side] of ['w', 'b'].entries()) {
    if (ready[k].ok || over) continue;
    event(side, 'startFailures', ready[k].reason);
    finish({ result: lossFor(side), termination: 'abandoned', key: 'start failure', reason: `${COLOUR[side]} fails to start` });
  }

  const clock = { w: S.tc.baseMs, b: S.tc.baseMs };
  const positionCmd = (moves) => {
    const base = startFen === DEFAULT_POSITION ? 'position startpos' : `position fen ${startFen}`;
    return moves.length ? `${base} moves ${moves.join(' ')}` : base;
  };
  const goCmd = (ponder) => {
    const parts = [`go${ponder ? ' ponder' : ''} wtime ${Math.max(0, Math.floor(clock.w))} btime ${Math.max(0, Math.floor(clock.b))}`];
    if (S.tc.incMs) parts.push(`winc ${Math.round(S.tc.incMs)} binc ${Math.round(S.tc.incMs)}`);
    return parts.join(' ');
  };
  // pondering[side]: {promise, search, move, fen, position, go} while that side ponders.
  const pondering = { w: null, b: null };

  // Ends a ponder search that missed (or outlived the game): the reply must come quickly
  // and be a legal move of the pondered position. Returns null, or the verdict of a failure.
  const stopPonder = async (side) => {
    const p = pondering[side];
    pondering[side] = null;
    if (p.early) return null;  // counted when it came
    const e = eng[side];
    const t = now();
    e.send('stop');
    const res = await within(p.promise, STOP_REPLY_MS);
    ctx.ponderStats.stops++;
    if (res === null) {
      event(side, 'noBestmove', `no bestmove within ${STOP_REPLY_MS} ms of stop during ponder`, { position: p.position, go: p.go });
      e.kill();
      return { result: lossFor(side), termination: 'time forfeit', key: 'no bestmove', reason: `${COLOUR[side]} does not answer stop during ponder` };
    }
    if (res.kind === 'crash') {
      if (!rec.events.some((ev) => ev.side === side && ev.type === 'crashes')) event(side, 'crashes', `engine ${res.reason}`);
      return { result: lossFor(side), termination: 'abandoned', key: 'crash', reason: `${COLOUR[side]}'s engine ${res.reason}` };
    }
    ctx.ponderStats.maxStopMs = Math.max(ctx.ponderStats.maxStopMs, msBetween(t, now()));
    if (!playUci(new Chess(p.fen), res.move)) {
      event(side, 'illegalMoves', `illegal bestmove '${res.move}' after stop in the pondered position`, { fen: p.fen, position: p.position });
      return { result: lossFor(side), termination: 'rules infraction', key: 'illegal move', reason: `${COLOUR[side]} answers stop with an illegal move` };
    }
    return null;
  };

  const initial = rulesVerdict(chess);
  if (initial) finish(initial);
  while (!over) {
    if (S.maxPlies && rec.moves.length >= S.maxPlies) {
      finish({ result: '1/2-1/2', termination: 'adjudication', key: 'max length', reason: `Draw: the game reached ${S.maxPlies} plies` });
      break;
    }
    const side = chess.turn();
    const e = eng[side];
    const limit = clock[side] + S.marginMs;
    const what = `clock ${(clock[side] / 1000).toFixed(3)} s`;
    const played = uciMoves[uciMoves.length - 1];
    let res;
    let position = positionCmd(uciMoves);
    let go = goCmd(false);
    let startedAt;
    const p = pondering[side];
    if (p && p.early) {
      pondering[side] = null;
      finish({ result: lossFor(side), termination: 'rules infraction', key: 'bestmove during ponder', reason: `${COLOUR[side]} answers a ponder search before ponderhit` });
      break;
    }
    if (p && p.move === played) {
      // The expected reply came: the ponder search becomes the real one, timed from here.
      pondering[side] = null;
      ctx.ponderStats.hits++;
      position = p.position;
      go = p.go;
      startedAt = now();
      e.send('ponderhit');
      res = await within(Promise.race([p.promise, aborted]), limit);
      if (res === null) {
        res = await within(Promise.race([p.promise, aborted]), GRACE_MS);
        if (res === null) res = { kind: 'timeout', elapsedMs: msBetween(startedAt, now()) };
      }
      if (res.kind === 'bestmove') {
        // The runner times from `go ponder`; the clock runs from ponderhit.
        res.elapsedMs -= msBetween(p.search.start, startedAt);
        ctx.ponderStats.maxHitMs = Math.max(ctx.ponderStats.maxHitMs, res.elapsedMs);
      }
    } else {
      if (p) {
        ctx.ponderStats.misses++;
        const failure = await stopPonder(side);
        if (failure) {
          finish(failure);
          break;
        }
      }
      res = await Promise.race([e.go(position, go, limit, GRACE_MS), aborted]);
    }
    if (res.result) {
      finish(res);
      break;
    }
    if (res.kind === 'crash') {
      if (!rec.events.some((ev) => ev.type === 'crashes')) event(side, 'crashes', `engine ${res.reason}`);
      finish({ result: lossFor(side), termination: 'abandoned', key: 'crash', reason: `${COLOUR[side]}'s engine ${res.reason}` });
      break;
    }
    if (res.kind === 'timeout') {
      event(side, 'noBestmove', `no bestmove within ${what} + margin ${S.marginMs} ms; waited ${(res.elapsedMs / 1000).toFixed(3)} s`, { position, go });
      e.kill();
      finish({ result: lossFor(side), termination: 'time forfeit', key: 'no bestmove', reason: `${COLOUR[side]} sends no bestmove and forfeits on time` });
      break;
    }
    const fenBefore = chess.fen();
    const mv = playUci(chess, res.move);
    if (res.elapsedMs > limit) {
      event(side, 'timeForfeits', `bestmove after ${res.elapsedMs.toFixed(1)} ms, limit ${limit.toFixed(1)} ms (${what} + margin ${S.marginMs} ms)`, { position, go });
      if (mv) chess.undo();
      finish({ result: lossFor(side), termination: 'time forfeit', key: 'time forfeit', reason: `${COLOUR[side]} loses on time` });
      break;
    }
    if (!mv) {
      event(side, 'illegalMoves', `illegal bestmove '${res.move}'`, { fen: fenBefore, position, go });
      finish({ result: lossFor(side), termination: 'rules infraction', key: 'illegal move', reason: `${COLOUR[side]} makes an illegal move: ${res.move}` });
      break;
    }
    if (res.info.pv) checkLine(side, fenBefore, res.info.pv, 'pv');
    clock[side] = Math.max(0, clock[side] - res.elapsedMs) + S.tc.incMs;
    uciMoves.push(res.move);
    const info = res.info;
    rec.moves.push({
      uci: res.move,
      san: mv.san,
      ms: res.elapsedMs,
      score: info.score ?? info.boundScore ?? null,
      depth: info.scoreDepth ?? info.depth ?? null,
      nps: info.nps ?? null,
      clockMs: clock[side],
      side,
    });
    const after = rulesVerdict(chess);
    if (after) {
      finish(after);
      break;
    }
    // Ponder on the predicted reply, unless it is illegal or ends the game.
    if (ponders[idx[side]] && res.ponder) {
      const board = new Chess(chess.fen());
      if (firstIllegal(board, [res.ponder]) === 0) {
        event(side, 'illegalPv', `ponder move '${res.ponder}' is illegal after ${res.move}`);
      } else {
        playUci(board, res.ponder);
        if (!rulesVerdict(board)) {
          const ponderPosition = positionCmd([...uciMoves, res.ponder]);
          const ponderGo = goCmd(true);
          const promise = e.go(ponderPosition, ponderGo, Infinity);
          const entry = { promise, search: e.search, move: res.ponder, fen: board.fen(), position: ponderPosition, go: ponderGo, early: false };
          promise.then((r) => {
            if (pondering[side] !== entry || r.kind !== 'bestmove') return;
            // Nothing was sent that allows a bestmove yet.
            entry.early = true;
            event(side, 'malformedLines', `bestmove ${r.move} during go ponder before ponderhit or stop`, { position: ponderPosition, go: ponderGo });
          });
          pondering[side] = entry;
          ctx.ponderStats.searches++;
        }
      }
    }
  }
  over = true;
  for (const side of ['w', 'b']) if (pondering[side]) await stopPonder(side);
  await Promise.all(lineChecks);
  rec.events.sort((a, b) => a.ply - b.ply);
  rec.finalFen = chess.fen();
  rec.durationMs = Date.now() - t0;
  if (ctx.logDir && (rec.events.length || S.logUci)) rec.log = buildLog(rec, eng, positionCmd(uciMoves));
  const failedSides = new Set(rec.events.filter((ev) => ev.type !== 'malformedLines' && ev.type !== 'illegalPv').map((ev) => ev.side));
  await Promise.all(
    ['w', 'b'].map(async (side) => {
      if (failedSides.has(side)) eng[side].kill();
      await eng[side].quit();
    }),
  );
  return rec;
}

function buildLog(rec, eng, lastPosition) {
  const out = [
    `Round ${rec.round}: ${rec.white} (White) vs ${rec.black} (Black), ponder games`,
    `Result: ${rec.result} (${rec.termination}) ${rec.reason}`,
    `Start position: ${rec.startFen}`,
    `Final position: ${rec.finalFen}`,
    `Last position command: ${lastPosition}`,
    `Moves (UCI): ${rec.moves.map((m) => m.uci).join(' ')}`,
    '',
    'Events:',
  ];
  for (const ev of rec.events) {
    out.push(`  [ply ${ev.ply}] ${ev.side === 'w' ? rec.white : rec.black} (${COLOUR[ev.side]}) ${ev.type}: ${ev.detail}`);
    out.push(`      position: ${ev.fen}`);
    if (ev.position) out.push(`      sent: ${ev.position}`);
    if (ev.go) out.push(`      sent: ${ev.go}`);
  }
  for (const side of ['w', 'b']) {
    const e = eng[side];
    out.push('', `===== ${side === 'w' ? rec.white : rec.black} (${COLOUR[side]}, pid ${e.pid ?? '-'}): ${e.dead ? e.deathReason() : 'running at game end'}`);
    out.push('----- stderr -----', e.stderrText ? e.stderrText.slice(-64 * 1024).replace(/\n$/, '') : '(empty)');
    out.push('----- UCI transcript (seconds since start; > sent, < received) -----', ...e.transcript.lines());
  }
  return out.join('\n') + '\n';
}

async function main() {
  let openings;
  try {
    openings = S.openings === 'startpos'
      ? [{ fen: DEFAULT_POSITION, index: 1 }]
      : loadOpenings(resolve(S.openings ?? join(resolve(toolDir), 'openings.epd')));
  } catch (err) {
    process.stderr.write(`error: openings: ${err.message}\n`);
    return 2;
  }
  if (S.seed !== null) openings = shuffled(openings, S.seed);
  let engines;
  try {
    engines = [];
    for (const [k, engineSetup] of S.engines.entries()) engines.push(await probeEngine(engineSetup, k));
  } catch (err) {
    process.stderr.write(`error: ${err.message}\n`);
    return 2;
  }
  if (engines[0].name === engines[1].name) {
    engines[0].name += ' (1)';
    engines[1].name += ' (2)';
  }
  const names = engines.map((e) => e.name);
  const logDir = S.log ? resolve(S.log) : null;
  if (logDir) mkdirSync(logDir, { recursive: true });
  const ctx = { engines, lines: new LineChecker(), logDir, ponderStats: { searches: 0, hits: 0, misses: 0, stops: 0, maxStopMs: 0, maxHitMs: 0 } };
  process.stdout.write(`Ponder match: ${names[0]} vs ${names[1]}, ${S.games} games, ${S.concurrency} at once, pondering: ${ponderWho}\n`);

  const jobs = Array.from({ length: S.games }, (_, i) => ({ round: i + 1, opening: openings[Math.floor(i / 2) % openings.length], whiteIdx: i % 2 }));
  const recs = [];
  const score = { w: 0, d: 0, l: 0 };
  let stopping = false;
  const report = (interrupted) => {
    const text = summaryText({ names, recs, planned: S.games, settings: S, interrupted });
    const p = ctx.ponderStats;
    const ponderLine = `Ponder: ${p.searches} ponder searches, ${p.hits} ponderhits, ${p.misses} misses (stop), ` +
      `slowest answer to stop ${p.maxStopMs.toFixed(1)} ms, slowest move after ponderhit ${p.maxHitMs.toFixed(1)} ms`;
    process.stdout.write(`${text}\n${ponderLine}\n`);
    if (S.json) {
      const data = summaryJson({ engines, recs, planned: S.games, settings: S, interrupted });
      data.ponder = { who: ponderWho, ...p };
      mkdirSync(dirname(resolve(S.json)), { recursive: true });
      writeFileSync(resolve(S.json), `${JSON.stringify(data, null, 2)}\n`);
    }
  };
  for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(sig, async () => {
      if (stopping) process.exit(130);
      stopping = true;
      const dying = liveEngines();
      killAllEngines();
      await Promise.race([Promise.all(dying.map((e) => e.closed)), sleep(3000)]);
      report(true);
      process.exit(130);
    });
  }
  let next = 0;
  const worker = async () => {
    while (!stopping && next < jobs.length) {
      const rec = await playGame(jobs[next++], ctx);
      if (stopping) return;
      recs.push(rec);
      const pts = pointsForFirst(rec);
      if (pts === 1) score.w++;
      else if (pts === 0) score.l++;
      else if (pts === 0.5) score.d++;
      process.stdout.write(
        `Game ${rec.round}/${S.games} ${rec.white} vs ${rec.black} [opening ${rec.opening.index}]: ${rec.result} {${rec.reason}} ` +
          `${rec.moves.length} plies ${(rec.durationMs / 1000).toFixed(1)}s | ${names[0]} +${score.w} =${score.d} -${score.l}\n`,
      );
      for (const ev of rec.events) {
        process.stderr.write(`  ! game ${rec.round}, ply ${ev.ply}: ${ev.side === 'w' ? rec.white : rec.black} ${ev.type}: ${ev.detail}\n`);
      }
      if (logDir && rec.log) {
        const kinds = [...new Set(rec.events.map((ev) => ev.type))].join('-');
        writeFileSync(join(logDir, `game-${String(rec.round).padStart(4, '0')}${kinds ? '-' + kinds : ''}.log`), rec.log);
        appendFileSync(join(logDir, 'match.log'), `game ${rec.round}: ${rec.result} ${rec.reason}; events ${rec.events.length}\n`);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(S.concurrency, jobs.length) }, worker));
  await ctx.lines.close();
  report(false);
  if (S.failOnEvents && recs.some((r) => r.events.length)) return 3;
  return 0;
}

process.on('exit', () => killAllEngines());
process.on('uncaughtException', (err) => {
  killAllEngines();
  process.stderr.write(`internal error: ${err.stack ?? err}\n`);
  process.exit(2);
});
process.exit(await main());
