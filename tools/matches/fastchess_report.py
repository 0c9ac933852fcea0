#!/usr/bin/env python3
"""Reads fastchess's console output: the last result block (score, Elo, pentanomial counts,
LLR and the SPRT verdict) and the events of each engine (warnings, time losses, illegal
moves, disconnects and stalls, crashes).

  python3 tools/matches/fastchess_report.py summary FILE     the result in one line
  python3 tools/matches/fastchess_report.py events FILE...   events by engine, one line each
                                                     (exit status 1 when there are any)
  python3 tools/matches/fastchess_report.py soak FILE GAMES LIMIT OURS...
                                                     the run as tools/matches/soak's JSON record;
                                                     OURS are the names of Sorrelwick engines
"""

import json
import math
import re
import sys

NUMBER = r"[-+]?(?:\d+(?:\.\d*)?|inf|nan)"
RESULTS = re.compile(r"^Results of (?P<first>.+?) vs (?P<second>.+?) \((?P<settings>.*)\):\s*$")
ELO = re.compile(rf"^Elo: (?P<elo>{NUMBER}) \+/- (?P<error>{NUMBER}), nElo: (?P<nelo>{NUMBER}) \+/- (?P<nerror>{NUMBER})")
GAMES = re.compile(r"^Games: (?P<games>\d+), Wins: (?P<wins>\d+), Losses: (?P<losses>\d+), Draws: (?P<draws>\d+)")
PENTA = re.compile(r"^Ptnml\(0-2\): \[(?P<counts>[\d, ]+)\]")
LLR = re.compile(rf"^LLR: (?P<llr>{NUMBER}) \((?P<percent>{NUMBER})%\) \((?P<lower>{NUMBER}), (?P<upper>{NUMBER})\) "
                 rf"\[(?P<elo0>{NUMBER}), (?P<elo1>{NUMBER})\]")
VERDICT = re.compile(r"^SPRT \(.*\) completed - (?P<hypothesis>H[01]) was accepted")
FINISHED = re.compile(r"^Finished game \d+ \((?P<white>.+?) vs (?P<black>.+?)\): (?P<result>\S+) \{(?P<reason>.*)\}")
PLAYER = re.compile(r"^Player: (?P<name>.+?)\s*$")
PLAYER_COUNT = re.compile(r"^\s+(?P<what>Timeouts|Crashed|Disconnects|Stalls|Illegal.*?): (?P<count>\d+)\s*$")
EVENT_KINDS = ("warnings", "time", "illegal", "disconnect", "crashed")
UNATTRIBUTED = "(no engine named)"


def number(text):
    # fastchess writes "-nan" and "inf" when a side has scored every point.
    return float(text.replace("-nan", "nan"))


def report_parse(text):
    """The last result block of a fastchess run as a dict, or None when there is none."""
    result, block = None, None
    for line in text.splitlines():
        if match := RESULTS.match(line):
            block = dict(first=match["first"], second=match["second"], settings=match["settings"],
                         verdict=None)
            result = block
        elif block is None:
            continue
        elif match := ELO.match(line):
            block.update(elo=number(match["elo"]), elo_error=number(match["error"]),
                         nelo=number(match["nelo"]), nelo_error=number(match["nerror"]))
        elif match := GAMES.match(line):
            block.update({k: int(v) for k, v in match.groupdict().items()})
        elif match := PENTA.match(line):
            block["penta"] = [int(v) for v in match["counts"].split(",")]
        elif match := LLR.match(line):
            block.update(llr=number(match["llr"]), llr_bounds=(number(match["lower"]), number(match["upper"])),
                         elo_bounds=(number(match["elo0"]), number(match["elo1"])))
        elif match := VERDICT.match(line):
            result["verdict"] = match["hypothesis"] + " accepted"
    return result


def report_line(result, pgn=None):
    """One line: the SPRT's LLR and bounds (when it runs one), Elo, games, verdict, PGN."""
    if result is None or "games" not in result:
        return "no result block in fastchess's output"

    def elo(value, error):
        if math.isinf(value):
            return f"{value:+.0f}"
        return f"{value:+.2f} +- {error:.2f}" if not math.isnan(error) else f"{value:+.2f}"

    parts = []
    if "llr" in result:
        lower, upper = result["llr_bounds"]
        elo0, elo1 = result["elo_bounds"]
        parts.append(f"LLR {result['llr']:.2f} ({lower:.2f}, {upper:.2f}) [{elo0:.2f}, {elo1:.2f}]")
    if "elo" in result:
        parts.append(f"Elo {elo(result['elo'], result['elo_error'])} (nElo {elo(result['nelo'], result['nelo_error'])})")
    parts.append(f"Games {result['games']}: W {result['wins']} D {result['draws']} L {result['losses']}")
    if "penta" in result:
        parts.append("Ptnml [" + ", ".join(map(str, result["penta"])) + "]")
    if "llr" in result:
        parts.append(result["verdict"] or "inconclusive")
    if pgn:
        parts.append(f"PGN {pgn}")
    return f"{result['first']} vs {result['second']}: " + " | ".join(parts)


def warning_engine(line, names):
    """The engine a warning names: the earliest name after one of fastchess's phrases."""
    best = None
    for name in names:
        pattern = rf"(?:\bfrom|\bby|\bengine|\bEngine|^Warning;) {re.escape(name)}(?=$|[\s:.,;)'])"
        match = re.search(pattern, line)
        if match and (best is None or match.start() < best[0]):
            best = (match.start(), name)
    return best[1] if best else UNATTRIBUTED


def game_event(reason):
    """The kind of event that ended a game, from fastchess's reason text, or None."""
    if "loses on time" in reason:
        return "time"
    if "illegal move" in reason:
        return "illegal"
    if "disconnects" in reason or "stalls" in reason:
        return "disconnect"
    return None


def report_events(text):
    """Events by engine name: {name: {kind: count}} for every engine seen in the output."""
    lines = text.splitlines()
    names = set()
    for line in lines:
        if match := FINISHED.match(line):
            names.update((match["white"], match["black"]))
        elif match := RESULTS.match(line):
            names.update((match["first"], match["second"]))
    # Longer names first, so that "sw" does not take a warning of "sw-old".
    names = sorted(names, key=len, reverse=True)
    events = {name: dict.fromkeys(EVENT_KINDS, 0) for name in names}

    def count(name, kind, n=1):
        events.setdefault(name, dict.fromkeys(EVENT_KINDS, 0))[kind] += n

    player = None
    timeouts_seen = {}
    for line in lines:
        if line.startswith("Warning;"):
            count(warning_engine(line, names), "warnings")
        elif match := FINISHED.match(line):
            kind = game_event(match["reason"])
            if kind:
                # The reason names the side ("White loses on time") or the engine.
                side = match["reason"].split()[0].removesuffix("'s")
                name = {"White": match["white"], "Black": match["black"]}.get(side)
                if name is None:
                    name = next((n for n in names if match["reason"].startswith(n)), UNATTRIBUTED)
                count(name, kind)
        elif match := PLAYER.match(line):
            player = match["name"]
        elif player and (match := PLAYER_COUNT.match(line)):
            if match["what"] == "Crashed":
                count(player, "crashed", int(match["count"]))
            elif match["what"] == "Timeouts":
                timeouts_seen[player] = int(match["count"])
        elif line.strip() == "":
            player = None
    # The end-of-run table counts time losses too; a game line may be missing from a cut log.
    for name, n in timeouts_seen.items():
        if n > events[name]["time"]:
            events[name]["time"] = n
    return events


def report_soak_record(text, planned, limit, ours):
    """A fastchess run as the record tools/matches/soak summarises: engines with their events in
    the soak's columns, the first engine's score, games played of planned."""
    events = report_events(text)
    result = report_parse(text) or {}
    names = sorted(events, key=len, reverse=True)
    order = [result.get("first"), result.get("second")]
    if None in order:
        order = [n for n in names if n != UNATTRIBUTED][:2]
    warnings = {name: dict(pv=0, bestmove=0, start=0, other=0) for name in names}
    for line in text.splitlines():
        if not line.startswith("Warning;"):
            continue
        name = warning_engine(line, names)
        if "PV" in line or "Bestmove does not match" in line:
            kind = "pv"
        elif "No bestmove" in line:
            kind = "bestmove"
        elif "didn't respond to uci" in line or "not responsive" in line:
            kind = "start"
        else:
            kind = "other"
        warnings.setdefault(name, dict(pv=0, bestmove=0, start=0, other=0))[kind] += 1
    engines = []
    for name in order:
        e, w = events.get(name, dict.fromkeys(EVENT_KINDS, 0)), warnings.get(name, {})
        engines.append(dict(name=name, idName="Sorrelwick" if name in ours else name, options={}, events=dict(
            illegalMoves=e["illegal"], crashes=e["disconnect"] + e["crashed"], timeForfeits=e["time"],
            noBestmove=w.get("bestmove", 0), malformedLines=w.get("other", 0), illegalPv=w.get("pv", 0),
            startFailures=w.get("start", 0))))
    # Warnings that name no engine count against the first one: none may go unseen.
    engines[0]["events"]["malformedLines"] += sum(warnings.get(UNATTRIBUTED, {}).values())
    return dict(engines=engines, limit=f"tc {limit}", interrupted="Finished match" not in text,
                result=dict(wins=result.get("wins", 0), draws=result.get("draws", 0), losses=result.get("losses", 0)),
                games=dict(played=result.get("games", 0), planned=planned))


def main(argv):
    if len(argv) < 3 or argv[1] not in ("summary", "events", "json", "soak") or (argv[1] == "soak" and len(argv) < 6):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    if argv[1] == "soak":
        with open(argv[2], errors="replace") as f:
            print(json.dumps(report_soak_record(f.read(), int(argv[3]), argv[4], set(argv[5:]))))
        return 0
    texts = [open(path, errors="replace").read() for path in argv[2:]]
    if argv[1] == "summary":
        print(report_line(report_parse(texts[0])))
        return 0
    total = {}
    for text in texts:
        for name, kinds in report_events(text).items():
            row = total.setdefault(name, dict.fromkeys(EVENT_KINDS, 0))
            for kind, n in kinds.items():
                row[kind] += n
    if argv[1] == "json":
        print(json.dumps(total, sort_keys=True))
    else:
        for name, row in sorted(total.items()):
            print(f"{name:24} " + " ".join(f"{kind} {row[kind]}" for kind in EVENT_KINDS))
    return 1 if any(sum(row.values()) for row in total.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
