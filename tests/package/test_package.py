"""The installed `dovazodo` package against the program: values checked
before anything runs, command files that play, values read from the store,
a live serve session, and the examples of docs/python.md."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy

import dovazodo

SOURCE = os.environ["DOVAZODO_SOURCE_DIR"]
SPE1 = os.path.join(SOURCE, "tests", "data", "ecl", "spe1")


def setUpModule():
    # The folders the sessions make for their logs go with the tests' own.
    temporary = tempfile.mkdtemp(prefix="dovazodo-package-tmp-")
    unittest.addModuleCleanup(shutil.rmtree, temporary, True)
    os.environ["TMPDIR"] = temporary


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="dovazodo-package-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = dovazodo.Program()

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def sample(self):
        done = self.program.run("sample", self.path("s"), "--steps", "3", "--wells", "2")
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.path("s", "sample.xml")


class Installed(unittest.TestCase):
    def test_the_package_is_the_installed_one(self):
        self.assertIn(os.sep + "venv" + os.sep, dovazodo.__file__)


class ValuesAreChecked(Folder):
    def test_encodings_of_good_values(self):
        cases = [
            ("ktCommandViewerSet", {"ViewerID": "View1"}, {"Lighting": True}, ("Lighting", "true")),
            ("ktCommandViewerSet", {"ViewerID": "View1"}, {"Lighting": "false"}, ("Lighting", "false")),
            ("ktCommandSetBackground", {"ViewerID": "View1"}, {"SingleColor": 255}, ("SingleColor", "255")),
            ("ktCommandSetBackground", {"ViewerID": "View1"}, {"FadeColor": [1, 2, 3, 4]},
             ("FadeColor", "{1,2,3,4}")),
            ("ktCommandSetBackground", {"ViewerID": "View1"}, {"FadeColor": "{1, 2, 3, 4}"},
             ("FadeColor", "{1,2,3,4}")),
            ("ktCommandNormalize", {"ViewerID": "View1"}, {"Factor": 0.5}, ("Factor", "0.500000")),
            ("ktCommandNormalize", {"ViewerID": "View1"}, {"Factor": numpy.float32(2)}, ("Factor", "2.000000")),
            ("ktCommandRotateScale", {"ViewerID": "View1"}, {"Scale": (1, 1, 2.5)},
             ("Scale", "{1.000000,1.000000,2.500000}")),
        ]
        for class_name, ids, props, expected in cases:
            with self.subTest(props=props):
                command = self.program.command(class_name, ids, props)
                self.assertEqual(command.props, [expected])

    def test_faults_are_refused_naming_the_class_and_pair(self):
        cases = [
            ("ktCommandNoSuch", {}, {}, "unknown command class 'ktCommandNoSuch'"),
            ("ktCommandViewerSet", {"ViewerID": "View1"}, {"Lightning": True},
             "ktCommandViewerSet: unknown property pair 'Lightning'"),
            ("ktCommandViewerSet", {"ViewerID": "View1", "Lighting": True}, {},
             "ktCommandViewerSet: unknown identification pair 'Lighting'"),
            ("ktCommandAddModelToView", {"ViewerID": "View1", "ModelID": "M"}, {},
             "ktCommandAddModelToView: the identification pair ModelGroupObjID is missing"),
            ("ktCommandViewerSet", {"ViewerID": "View1"}, {"Lighting": "yes"}, "ktCommandViewerSet Lighting: needs a boolean"),
            ("ktCommandViewerSet", {"ViewerID": "View1"}, {"Lighting": 1}, "ktCommandViewerSet Lighting: needs a boolean"),
            ("ktCommandSetBackground", {"ViewerID": "View1"}, {"SingleColor": 1.5},
             "ktCommandSetBackground SingleColor: needs an integer"),
            ("ktCommandSetBackground", {"ViewerID": "View1"}, {"SingleColor": True},
             "ktCommandSetBackground SingleColor: needs an integer"),
            ("ktCommandNormalize", {"ViewerID": "View1"}, {"Factor": "big"}, "ktCommandNormalize Factor: needs a number"),
            ("ktCommandNormalize", {"ViewerID": "View1"}, {"Factor": float("nan")},
             "ktCommandNormalize Factor: needs a finite number"),
            ("ktCommandSetBackground", {"ViewerID": "View1"}, {"FadeColor": [1, 2, 3]},
             "ktCommandSetBackground FadeColor: needs integer array of 4, not 3 values"),
            ("ktCommandSetBackground", {"ViewerID": "View1"}, {"FadeColor": [1, 2, 3, "x"]},
             "ktCommandSetBackground FadeColor[3]: needs an integer"),
            ("ktCommandImportTestWell", {"PathName": ["only.PRF"]}, {},
             "ktCommandImportTestWell PathName: needs text array of at least 2, not 1 values"),
            ("ktCommandAddModelToView", {"ViewerID": "View1", "ModelID": "A|B", "ModelGroupObjID": "G"}, {},
             "ktCommandAddModelToView ModelID: a value cannot hold \"|\""),
            ("ktCommandAddModelToView", {"ViewerID": "View1", "ModelID": " A", "ModelGroupObjID": "G"}, {},
             "blanks around ' A' would be lost on replay"),
            ("ktCommandAddModelToView", {"ViewerID": "View1", "ModelID": "A\nB", "ModelGroupObjID": "G"}, {},
             "cannot hold the control character '\\n'"),
            ("ktCommandPropertyEdit", {"ViewerID": "View1", "ModelGroupObjID": "G", "SCResultType": 0},
             {"PythonExpression": "m = a | b"}, "numpy.bitwise_or(a, b)"),
        ]
        for class_name, ids, props, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(dovazodo.CommandError) as caught:
                    self.program.command(class_name, ids, props)
                self.assertIn(message, str(caught.exception))

    def test_python_code_keeps_its_lines(self):
        command = self.program.command("ktCommandPropertyEdit",
                                       {"ViewerID": "View1", "ModelGroupObjID": "G", "SCResultType": 0},
                                       {"PythonExpression": "x = 1\nif x:\n\ty = 2\n"})
        self.assertEqual(command.props, [("PythonExpression", "x = 1\nif x:\n\ty = 2")])


class CommandFilesPlay(Folder):
    def test_a_written_file_checks_clean_plays_and_reads_back(self):
        sample = self.sample()
        commands = self.program.command_file()
        s = self.path("s")
        commands.add("ktCommandImportGridInit",
                     {"Vendor": "TORV", "PathName": os.path.join(s, "SAMPLE.INIT"), "ModelID": "M",
                      "PropManangerID": "M_PROP", "WellManagerID": "M_WELL", "IsImportInitProp": True})
        commands.add("ktCommandAddModelToView", {"ViewerID": "View1", "ModelID": "M", "ModelGroupObjID": "Shown"})
        commands.add("ktCommandSelectProperty", {"ViewerID": "View1", "ModelGroupObjID": "Shown"},
                     {"ActivePropName": "PORO", "ActivePropType": "静态属性"})
        commands.add("ktCommandSetBackground", {"ViewerID": "View1"},
                     {"EnableSingleColorMode": True, "SingleColor": 255})
        path = commands.write(self.path("mine.xml"))
        self.assertEqual(self.program.check(path), [])
        played = self.program.play(path, snapshot=self.path("mine.png"), size=(64, 48))
        self.assertTrue(played.ok)
        self.assertEqual(played.state["viewers"][0]["topObject"]["singleColor"], 255)
        display = played.state["viewers"][0]["topObject"]["objectTree"]["children"][0]
        self.assertEqual(display["settings"]["activeProperty"]["name"], "PORO")
        with open(self.path("mine.png"), "rb") as picture:
            self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertTrue(any(kind == "info" for kind, _ in played.messages))
        self.assertTrue(os.path.exists(sample))

    def test_a_failed_play_says_why(self):
        commands = self.program.command_file()
        commands.add("ktCommandAddModelToView", {"ViewerID": "View1", "ModelID": "Nowhere", "ModelGroupObjID": "G"})
        with self.assertRaises(dovazodo.ProgramError) as caught:
            self.program.play(commands)
        self.assertEqual(caught.exception.status, 1)
        self.assertIn("Nowhere", str(caught.exception))
        failed = self.program.play(commands, check=False)
        self.assertFalse(failed.ok)
        self.assertIn(("error", "不能找到对象 Nowhere"), failed.messages)


class ValuesFromTheStore(Folder):
    """The arrays the package reads are the store's, checked against what
    the server's pick query reads for single cells."""

    def test_static_and_recurrent_values_match_the_cells_picked(self):
        sample = self.sample()
        poro = self.program.values(sample, "SAMPLE", "PORO")
        pressure = self.program.values(sample, "SAMPLE", "PRESSURE", step=2)
        on_grid = self.program.values(sample, "SAMPLE", "PORO", grid=True)
        state = self.program.play(sample).state
        grid = state["modelStore"]["models"][0]["grid"]
        self.assertEqual(poro.shape, (grid["activeCells"],))
        self.assertEqual(on_grid.shape, tuple(reversed(grid["dims"])))
        self.assertEqual(int(numpy.isnan(on_grid).sum()), grid["totalCells"] - grid["activeCells"])
        self.assertAlmostEqual(float(numpy.nansum(on_grid)), float(poro.sum(dtype=numpy.float64)), places=3)

        with dovazodo.Session([sample]) as session:
            display = session.displays()[0]
            steps = session.steps(display)
            session.command("ktCommandModelGroupObjSet", {"ViewerID": "View1", "ModelGroupObjID": display},
                            {"ActiveTime": steps[2]["date"]})
            active = numpy.flatnonzero(~numpy.isnan(on_grid.ravel()))
            for position in (0, len(active) // 2, len(active) - 1):
                natural = int(active[position])
                picked = {p["name"]: p["value"] for p in session.query("pick", display=display, cell=natural)["properties"]}
                self.assertAlmostEqual(picked["PORO"], float(poro[position]), places=5)
                self.assertAlmostEqual(picked["PRESSURE"], float(pressure[position]), places=3)

    def test_a_property_the_model_lacks_fails_naming_it(self):
        sample = self.sample()
        with self.assertRaises(dovazodo.ProgramError) as caught:
            self.program.values(sample, "SAMPLE", "NOSUCH")
        self.assertIn("NOSUCH_I", str(caught.exception))


class LiveSession(Folder):
    def test_commands_queries_pictures_and_a_log_that_replays(self):
        sample = self.sample()
        with dovazodo.Session([sample]) as session:
            session.command("ktCommandSetBackground", {"ViewerID": "View1"},
                            {"EnableSingleColorMode": True, "SingleColor": 65280})
            self.assertEqual(session.state()["viewers"][0]["topObject"]["singleColor"], 65280)
            picture = session.snapshot(self.path("live.png"), size=(40, 30))
            self.assertEqual(picture[:8], b"\x89PNG\r\n\x1a\n")
            with self.assertRaises(dovazodo.SessionError) as caught:
                session.command("ktCommandAddModelToView", {"ViewerID": "View1", "ModelID": "Nowhere",
                                                            "ModelGroupObjID": "G"})
            self.assertIn("不能找到对象 Nowhere", str(caught.exception))
            with self.assertRaises(dovazodo.CommandError):
                session.command("ktCommandSetBackground", {"ViewerID": "View1"}, {"SingleColor": "green"})
            log = session.log()
            state = session.state()
        with open(self.path("log.xml"), "wb") as out:
            out.write(log)
        replayed = self.program.play(self.path("log.xml")).state
        self.assertEqual(replayed["viewers"][0]["topObject"]["singleColor"], 65280)
        self.assertEqual(replayed["modelStore"], state["modelStore"])

    def test_a_session_that_cannot_start_says_why(self):
        with self.assertRaises(dovazodo.SessionError) as caught:
            dovazodo.Session([self.path("missing.xml")])
        self.assertIn("missing.xml", str(caught.exception))


class DocumentedExamples(Folder):
    """Every Python block of docs/python.md, run as written in a folder
    where run/ holds the SPE1 run of flow."""

    def test_the_examples_run(self):
        with open(os.path.join(SOURCE, "docs", "python.md"), encoding="utf-8") as doc:
            blocks = re.findall(r"```python\n(.*?)```", doc.read(), re.S)
        self.assertGreaterEqual(len(blocks), 2)
        os.mkdir(self.path("run"))
        for name in ("SPE1CASE1.EGRID", "SPE1CASE1.INIT", "SPE1CASE1.UNRST"):
            shutil.copy(os.path.join(SPE1, name), self.path("run", name))
        for number, block in enumerate(blocks):
            with self.subTest(block=number):
                done = subprocess.run([sys.executable, "-c", block], cwd=self.folder, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
        pictures = sorted(name for name in os.listdir(self.folder) if name.startswith("step-"))
        self.assertEqual(len(pictures), 12)
        with open(self.path(pictures[-1]), "rb") as picture:
            self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
