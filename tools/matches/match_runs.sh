#!/usr/bin/env bash
# Real-use matches against a strength-limited stockfish, as a GUI plays them.
# Usage: tools/matches/match_runs.sh MATCH_TOOL_DIR ENGINE [GAMES] [OUT_DIR]
#   MATCH_TOOL_DIR  folder of the UCI match runner (match.mjs)
#   ENGINE          the sorrelwick binary
#   GAMES           games per run (default 200)
#   OUT_DIR         where PGN, JSON and logs go (default ./match-out)
# Three runs: 10+0.1 with Max threads 1, 10+0.1 with Max threads 4, 1+0.01 with Max threads 1.
# Each prints the runner's summary; the last lines of each are the result and the events.
# Cores: the one-thread runs play 4 games at once, the four-thread run 1 game at a time.
set -euo pipefail

tool_dir=${1:?match tool folder}
engine=$(realpath "${2:?engine binary}")
games=${3:-200}
out_dir=$(realpath -m "${4:-match-out}")
mkdir -p "$out_dir"

run() {
  local name=$1 tc=$2 threads=$3 concurrency=$4
  echo "=== $name: $games games at $tc, Max threads $threads"
  node "$tool_dir/match.mjs" \
    --engine cmd="$engine" name=sorrelwick "option.Max threads=$threads" option.Hash=16 option.OwnBook=false \
    --engine cmd=stockfish option.UCI_LimitStrength=true option.UCI_Elo=2000 option.Threads=1 option.Hash=16 \
    --tc "$tc" --games "$games" --concurrency "$concurrency" --seed 1 \
    --pgn "$out_dir/$name.pgn" --json "$out_dir/$name.json" --log "$out_dir/$name-logs" \
    > "$out_dir/$name.txt" 2> "$out_dir/$name.err" || true
  # The summary follows the one line per game.
  grep -v '^Game ' "$out_dir/$name.txt" | tail -n 40
}

run tc10-threads1 10+0.1 1 4
run tc10-threads4 10+0.1 4 1
run tc1-threads1 1+0.01 1 4
