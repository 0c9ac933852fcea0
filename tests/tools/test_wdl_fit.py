"""The win/draw/loss fitting tool's record of which games a model came from."""

import importlib.machinery
import os
import shutil
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
SOURCE = os.path.join(HERE, "..", "..", "shell", "wdl.cpp")


def read(path):
    with open(path) as f:
        return f.read()


def load_tool():
    loader = importlib.machinery.SourceFileLoader("wdl_fit", os.path.join(TOOLS, "strength", "wdl-fit"))
    module = types.ModuleType("wdl_fit")
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


wdl_fit = load_tool()

GAME = """[Event "{event}"]
[Date "{date}"]
[White "{white}"]
[Black "{black}"]
[Result "{result}"]
[EngineWhiteName "Sorrelwick 1.0 beta"]
[EngineBlackName "{engine}"]
[TimeControl "{tc}"]

1. e2e4 {{+0.30/12 0.100s}} e7e5 {{-0.20/12 0.100s}} {result}

"""


class Provenance(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        games = [("2026.12.30", "a", "b", "1-0", "Sorrelwick 1.0 beta", "10+0.1"),
                 ("2026.12.31", "b", "a", "1/2-1/2", "Sorrelwick 1.0 beta", "10+0.1"),
                 ("2026.12.29", "a", "glaurung", "0-1", "Glaurung 2.2", "60+0.6"),
                 ("2026.12.31", "a", "b", "*", "Sorrelwick 1.0 beta", "10+0.1")]  # unfinished: left out
        self.pgn = os.path.join(self.folder, "games.pgn")
        with open(self.pgn, "w") as f:
            for date, white, black, result, engine, tc in games:
                f.write(GAME.format(event="selfplay", date=date, white=white, black=black, result=result,
                                    engine=engine, tc=tc))

    def test_headers_say_which_games(self):
        facts = dict(wdl_fit.games_provenance([self.pgn]))
        self.assertEqual(facts["games"], "3; results 0-1 (1), 1-0 (1), 1/2-1/2 (1)")
        self.assertEqual(facts["control"], "10+0.1 (2), 60+0.6 (1)")
        self.assertEqual(facts["played"], "2026.12.29 to 2026.12.31")
        self.assertEqual(facts["engines"], "Sorrelwick 1.0 beta (5), Glaurung 2.2 (1)")
        # One engine's games only.
        self.assertEqual(dict(wdl_fit.games_provenance([self.pgn], "glaurung"))["control"], "60+0.6 (1)")

    def test_commands_keep_no_machine_paths(self):
        self.assertEqual(wdl_fit.without_machine_paths("fastchess -engine cmd=/opt/x/sorrelwick -pgnout a.pgn"),
                         "fastchess -engine cmd=sorrelwick -pgnout a.pgn")
        self.assertEqual(wdl_fit.command_text(["/home/u/tools/strength/wdl-fit", "--made-by", "a b", "/data/s.pgn"]),
                         "tools/strength/wdl-fit --made-by 'a b' s.pgn")

    def test_write_replaces_the_block_and_the_constants_only(self):
        source = os.path.join(self.folder, "wdl.cpp")
        shutil.copy(SOURCE, source)
        before = read(source)
        facts = wdl_fit.games_provenance([self.pgn]) + [("made with", "word " * 40)]
        block = wdl_fit.provenance_block(facts)
        self.assertTrue(all(len(line) <= 110 for line in block.splitlines()), block)
        wdl_fit.source_write(source, block, [1.0, 2.0, 3.0, 4.0], [5.0, 6.0, 7.0, 8.0])
        after = read(source)
        self.assertIn(block, after)
        self.assertIn("WDL_CENTRE[4] = {1.0000, 2.0000, 3.0000, 4.0000};", after)
        self.assertIn("WDL_WIDTH[4] = {5.0000, 6.0000, 7.0000, 8.0000};", after)
        self.assertEqual(wdl_fit.source_provenance(source), block.rstrip("\n"))
        # Everything after the constants is as it was.
        tail = "// A centre below 0"
        self.assertEqual(after[after.index(tail):], before[before.index(tail):])
        # A second write finds its own block again.
        wdl_fit.source_write(source, block, [1.0, 2.0, 3.0, 4.0], [5.0, 6.0, 7.0, 8.0])
        self.assertEqual(read(source), after)


if __name__ == "__main__":
    unittest.main()
