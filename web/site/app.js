// The page: a board (chessground), the rules and PGN (chess.js), and the engine in a Web Worker.
import { Chessground } from "./lib/chessground.min.js";
import { Chess } from "./lib/chess.js";

const $ = (id) => document.getElementById(id);
const START = new Chess().fen();

// ---- The engine ------------------------------------------------------------------------
// Each "go" is answered by one bestmove, in order; only the newest search's answer counts.
const created = performance.now();
const engine = {
  worker: new Worker("engine/sorrelwick.js"),
  uciokMs: null,  // from the worker's creation to "uciok"
  listeners: [],
  searches: [],  // callbacks of the searches sent and not yet answered, oldest first
  threads: "",
  send(line) { this.worker.postMessage(line); },
  go(setup, command, onBest, onInfo) {
    if (this.searches.length > 0) {
      this.send("stop");
      this.searches.forEach((search) => (search.stale = true));
    }
    setup.forEach((line) => this.send(line));
    this.searches.push({ onBest, onInfo, stale: false });
    this.send(command);
  },
  stop() {
    if (this.searches.length > 0) this.send("stop");
  },
};
engine.worker.onmessage = (event) => {
  const line = String(event.data);
  engine.listeners.forEach((listener) => listener(line));
  const search = engine.searches[0];
  if (line.startsWith("bestmove")) {
    engine.searches.shift();
    if (search && !search.stale && search.onBest) search.onBest(line.split(" ")[1]);
  } else if (line.startsWith("info") && search && !search.stale && search.onInfo) {
    search.onInfo(line);
  } else if (line.startsWith("option name Threads ")) {
    engine.threads = line.replace(/.* min /, "min ");
  } else if (line === "uciok") {
    engine.uciokMs = performance.now() - created;
    const variant = self.crossOriginIsolated ? "threaded" : "single-threaded";
    $("engine-status").textContent = `engine ready: ${variant} (Threads ${engine.threads})`;
    document.body.dataset.engine = "ready";
  }
};
engine.send("uci");
engine.send("setoption name UCI_ShowWDL value true");
engine.send("isready");

// ---- The game: a start position and the moves from it; the cursor is the shown ply --------
const game = { startFen: START, moves: [], cursor: 0, orientation: "white" };

function positionAt(ply) {
  const chess = new Chess(game.startFen);
  for (let i = 0; i < ply; i++) chess.move(game.moves[i].san);
  return chess;
}
const uciOf = (move) => move.from + move.to + (move.promotion || "");
const positionCommand = (ply) =>
  "position fen " + game.startFen + (ply > 0 ? " moves " + game.moves.slice(0, ply).map(uciOf).join(" ") : "");

function legalDestinations(chess) {
  const dests = new Map();
  for (const move of chess.moves({ verbose: true })) {
    if (!dests.has(move.from)) dests.set(move.from, []);
    dests.get(move.from).push(move.to);
  }
  return dests;
}

const mode = () => document.querySelector("input[name=mode]:checked").value;
const engineSide = () => $("engine-side").value;
const enginePlays = (color) => engineSide() === "both" || engineSide() === color;

const board = Chessground($("board"), {
  fen: START,
  movable: { free: false, showDests: true },
  premovable: { enabled: false },
  events: { move: (from, to) => humanMove(from, to) },
});

function redraw() {
  const chess = positionAt(game.cursor);
  const atEnd = game.cursor === game.moves.length;
  const humanTurn = mode() === "analyse" || (atEnd && !enginePlays(chess.turn()) && !chess.isGameOver());
  const last = game.moves[game.cursor - 1];
  board.set({
    fen: chess.fen(),
    orientation: game.orientation,
    turnColor: chess.turn() === "w" ? "white" : "black",
    check: chess.inCheck(),
    lastMove: last ? [last.from, last.to] : undefined,
    movable: { color: humanTurn ? (chess.turn() === "w" ? "white" : "black") : undefined, dests: legalDestinations(chess) },
  });
  const list = $("moves");
  list.textContent = "";
  for (let i = 0; i < game.moves.length; i += 2) {
    const item = document.createElement("li");
    for (const ply of [i, i + 1]) {
      if (ply >= game.moves.length) break;
      const span = document.createElement("span");
      span.textContent = game.moves[ply].san;
      span.dataset.ply = ply + 1;
      if (ply + 1 === game.cursor) span.className = "current";
      span.onclick = () => showPly(ply + 1);
      item.appendChild(span);
    }
    list.appendChild(item);
  }
  $("game-status").textContent = statusText(chess);
}

function statusText(chess) {
  if (chess.isCheckmate()) return (chess.turn() === "w" ? "Black" : "White") + " wins by checkmate";
  if (chess.isStalemate()) return "Draw by stalemate";
  if (chess.isThreefoldRepetition()) return "Draw by repetition";
  if (chess.isInsufficientMaterial()) return "Draw: insufficient material";
  if (chess.isDraw()) return "Draw by the fifty-move rule";
  return (chess.turn() === "w" ? "White" : "Black") + " to move";
}

function playMove(move) {
  game.moves = game.moves.slice(0, game.cursor);
  game.moves.push({ from: move.from, to: move.to, promotion: move.promotion, san: move.san });
  game.cursor = game.moves.length;
  afterChange();
}

function humanMove(from, to) {
  const chess = positionAt(game.cursor);
  const piece = chess.get(from);
  const promotion = piece && piece.type === "p" && (to[1] === "8" || to[1] === "1") ? "q" : undefined;
  try {
    playMove(chess.move({ from, to, promotion }));
  } catch (error) {
    redraw();
  }
}

function showPly(ply) {
  game.cursor = Math.max(0, Math.min(game.moves.length, ply));
  afterChange();
}

// ---- What the engine does after each change ------------------------------------------------
let analysing = false;

function afterChange() {
  redraw();
  clearLines();
  if (mode() === "analyse") {
    if (analysing) analyse();
    return;
  }
  const chess = positionAt(game.cursor);
  if (game.cursor === game.moves.length && !chess.isGameOver() && enginePlays(chess.turn())) engineMove();
  else engine.stop();
}

function levelOptions() {
  const level = $("level").value;
  return level === "full"
    ? ["setoption name UCI_LimitStrength value false"]
    : ["setoption name UCI_LimitStrength value true", `setoption name UCI_Elo value ${level}`];
}

function engineMove() {
  const ply = game.cursor;
  engine.go([...levelOptions(), "setoption name MultiPV value 1", positionCommand(ply)],
    `go movetime ${$("movetime").value}`,
    (best) => {
      if (game.cursor !== ply || game.moves.length !== ply || mode() !== "play") return;
      const chess = positionAt(ply);
      const move = chess.move({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] });
      playMove(move);
    },
    (line) => showInfo(line, ply));
}

function analyse() {
  const ply = game.cursor;
  if (positionAt(ply).isGameOver()) {
    setAnalysing(false);
    return;
  }
  engine.go(["setoption name UCI_LimitStrength value false", `setoption name MultiPV value ${$("multipv").value}`,
    positionCommand(ply)], "go infinite", () => {}, (line) => showInfo(line, ply));
}

function setAnalysing(on) {
  analysing = on;
  $("analyse").textContent = on ? "Stop" : "Analyse";
  document.body.dataset.analysing = on ? "yes" : "no";
  if (on) analyse();
  else engine.stop();
}

// ---- Lines, score, depth and the win/draw/loss bar -------------------------------------------
const rows = [];

function clearLines() {
  rows.length = 0;
  $("lines").textContent = "";
}

function showInfo(line, ply) {
  const match = line.match(/^info multipv (\d+) depth (\d+) .*?score (cp|mate) (-?\d+)(?: (?:upperbound|lowerbound))?(?: wdl (\d+) (\d+) (\d+))?.* pv (.+)$/);
  if (!match || ply !== game.cursor) return;
  const chess = positionAt(ply);
  const sign = chess.turn() === "w" ? 1 : -1;  // the engine's scores are the side to move's
  const value = Number(match[4]) * sign;
  const score = match[3] === "cp" ? (value >= 0 ? "+" : "") + (value / 100).toFixed(2) : "#" + value;
  const san = [];
  for (const uci of match[8].split(" ").slice(0, 12)) {
    try {
      san.push(chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] }).san);
    } catch (error) {
      break;
    }
  }
  const index = Number(match[1]) - 1;
  rows[index] = { depth: match[2], score, pv: san.join(" ") };
  if (index === 0 && match[5] !== undefined) {
    let [win, draw, loss] = [Number(match[5]), Number(match[6]), Number(match[7])];
    if (sign < 0) [win, loss] = [loss, win];
    const bar = $("wdl").children;
    bar[0].style.width = win / 10 + "%";
    bar[1].style.width = draw / 10 + "%";
    bar[2].style.width = loss / 10 + "%";
  }
  const box = $("lines");
  box.textContent = "";
  rows.forEach((row) => {
    if (!row) return;
    const div = document.createElement("div");
    div.className = "line";
    div.innerHTML = `<span class="score"></span><span class="depth"></span><span class="pv"></span>`;
    div.children[0].textContent = row.score;
    div.children[1].textContent = "d" + row.depth;
    div.children[2].textContent = row.pv;
    box.appendChild(div);
  });
}

// ---- Controls -------------------------------------------------------------------------------
function loadText(text) {
  text = text.trim();
  const chess = new Chess();
  try {
    if (/^([rnbqkpRNBQKP1-8]+\/){7}/.test(text)) {
      chess.load(text);
      game.startFen = chess.fen();
      game.moves = [];
    } else {
      chess.loadPgn(text);
      const history = chess.history({ verbose: true });
      game.startFen = history.length > 0 ? history[0].before : chess.fen();
      game.moves = history.map((move) => ({ from: move.from, to: move.to, promotion: move.promotion, san: move.san }));
    }
  } catch (error) {
    $("game-status").textContent = "Not a FEN or a PGN: " + error.message;
    return;
  }
  game.cursor = game.moves.length;
  afterChange();
}

document.querySelectorAll("input[name=mode]").forEach((input) => (input.onchange = () => {
  $("play-panel").hidden = mode() !== "play";
  $("analyse-panel").hidden = mode() !== "analyse";
  setAnalysing(false);
  afterChange();
}));
$("new-game").onclick = () => {
  game.startFen = START;
  game.moves = [];
  game.cursor = 0;
  game.orientation = engineSide() === "w" ? "black" : "white";
  engine.send("ucinewgame");
  afterChange();
};
$("engine-side").onchange = () => afterChange();
$("load").onclick = () => loadText($("position-text").value);
$("analyse").onclick = () => setAnalysing(!analysing);
$("multipv").onchange = () => analysing && analyse();
$("first").onclick = () => showPly(0);
$("back").onclick = () => showPly(game.cursor - 1);
$("forward").onclick = () => showPly(game.cursor + 1);
$("last").onclick = () => showPly(game.moves.length);
$("flip").onclick = () => {
  game.orientation = game.orientation === "white" ? "black" : "white";
  redraw();
};

// For tests and the curious: the game as the page holds it.
window.sorrelwickPage = { game, engine, startFen: () => game.startFen, moves: () => game.moves.map((move) => move.san) };
redraw();
