"""The command line: the log file's name, the silent switch, and the help screen."""

import os
import signal
import subprocess
import unittest

import kelvor_cli
from kelvor_cli import FAILURE_MESSAGE, KelvorTest, console, logged

BANNER = b"KELVOR v1.1 - logiciel libre, fourni tel quel"
# The help screen as a code page 850 console receives it: its switches and examples are each
# platform's own.
HELP_HEAD = [
    BANNER,
    b"Cr\x82e un fichier (log) ANSI de la sortie standard",
    b" ",
    b"Syntaxe    : cmd [params] | kelvor [/S] [filename]",
    b" ",
    b"  cmd      : commande \x85 ex\x82cuter",
    b"  params   : param\x8atres classiques de la commande",
    b"  /S       : ignore l'affichage \x82cran (= redirection ANSI)",
]
WINDOWS_HELP = console(*HELP_HEAD,
    b"  filename : nom du fichier \x85 cr\x82er (d\x82faut : kelVOR.txt)",
    b" ",
    b"  Exemples : dir | kelvor",
    b"             xcopy *.* x:\\backup\\ | kelvor \"backup log.txt\"",
)
LINUX_HELP = console(*HELP_HEAD,
    b"  filename : nom du fichier \x85 cr\x82er (d\x82faut : kelVOR.txt) ;",
    b"             un chemin absolu commence par /",
    b"  --help   : cet \x82cran (ou '/?') ; --version : la version",
    b" ",
    b"  Exemples : ls -l | kelvor",
    b"             make 2>&1 | kelvor /var/tmp/build.log",
)
HELP = WINDOWS_HELP if kelvor_cli.WINDOWS else LINUX_HELP
VERSION = console(BANNER)


class HelpTest(KelvorTest):
    def test_help_is_written_once_and_nothing_else_happens(self):
        for args in (["?"], ["/?"], ["/?", "/S", "x.txt"], ["x.txt", "/?", "?"], ["/s", "?"]):
            with self.subTest(args=args):
                self.expect(args, b"line\n", HELP, None)
                self.assertEqual(os.listdir(self.dir), [])

    def test_help_and_version_leave_standard_input_unread(self):
        cases = [(["?"], HELP)]
        if not kelvor_cli.WINDOWS:
            cases += [(["--help"], HELP), (["--version", "x.txt"], VERSION)]
        for args, out in cases:
            with self.subTest(args=args):
                read_end, write_end = os.pipe()
                try:
                    os.write(write_end, b"still here\n")
                    os.close(write_end)
                    result = self.run_kelvor(args, stdin=read_end, log=None)
                    self.assertEqual((result.out, result.code), (out, 0))
                    self.assertEqual(os.read(read_end, 100), b"still here\n")
                    self.assertEqual(os.listdir(self.dir), [])
                finally:
                    os.close(read_end)

    def test_a_help_screen_that_cannot_be_written_fails(self):
        # What standard error says is the failure report's business; the exit code must be 1.
        with open("/dev/full", "wb") as full:
            result = self.run_kelvor(["/?"], stdout=full, log=None)
        self.assertEqual(result.code, 1)
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = self.run_kelvor(["?"], stdout=write_end, log=None)
        finally:
            os.close(write_end)
        # On Linux a reader gone ends the program quietly by SIGPIPE, as every filter ends.
        self.assertEqual(result.code, 1 if kelvor_cli.WINDOWS else -signal.SIGPIPE)
        self.assertEqual(os.listdir(self.dir), [])


class ArgumentsTest(KelvorTest):
    def run_and_take_files(self, args, input):
        """Runs the program, then takes away every file it left: {name: content}."""
        result = self.run_kelvor(args, input, log=None)
        folder = os.fsencode(self.dir)
        files = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
            os.remove(os.path.join(folder, name))
        return result, files

    def expect_log(self, args, input, out, name, log):
        result, files = self.run_and_take_files(args, input)
        self.assertEqual(result.out, out)
        self.assertEqual(files, {name: log})
        self.assertEqual(result.err, b"")
        self.assertEqual(result.code, 0)

    def test_the_first_other_argument_names_the_log_with_its_case(self):
        # (arguments, the one file left): switches never become the name, nothing is refused.
        cases = [
            ([], b"kelVOR.txt"),
            (["Log.TXT"], b"Log.TXT"),
            (["backup log.txt"], b"backup log.txt"),
            (["a.txt", "b.txt"], b"a.txt"),
            (["", "x.txt"], b"x.txt"),
            (["-S"], b"-S"),
            (["-h"], b"-h"),
            (["--HELP"], b"--HELP"),
            (["--"], b"--"),
            (["/", "/x", "/SS", "/silent", "/help", "/?x"], b"kelVOR.txt"),
        ]
        if not kelvor_cli.WINDOWS:
            # Neither a switch nor help: a name, which only Windows refuses for its "?".
            cases += [(["??"], b"??"), (["?x"], b"?x")]
        if not kelvor_cli.RUNNER:
            # Linux passes the bytes of a name through as they are, whatever they encode.
            cases.append(([b"caf\xc3\xa9 \x82.TXT"], b"caf\xc3\xa9 \x82.TXT"))
        for args, name in cases:
            with self.subTest(args=args):
                self.expect_log(args, b"ab\x82\n", console(b"ab\x82"), name, logged(b"ab\xe9"))

    def test_an_absolute_path_names_the_log_on_linux(self):
        # Linux paths begin with "/": one that holds a further "/" is a name, not a switch. On
        # Windows every argument that begins with "/" is a switch.
        cases = [
            ([self.path("abs.log")], b"abs.log", b"kelVOR.txt"),
            (["/" + self.path("twice.log")], b"twice.log", b"kelVOR.txt"),
            ([self.path("first.log"), "second.log"], b"first.log", b"second.log"),
            (["first.log", self.path("second.log")], b"first.log", b"first.log"),
        ]
        for args, linux, windows in cases:
            with self.subTest(args=args):
                name = windows if kelvor_cli.WINDOWS else linux
                self.expect_log(args, b"ab\n", console(b"ab"), name, logged(b"ab"))

    def test_long_options(self):
        # Linux programs answer --help and --version, which read nothing and touch no log; on
        # Windows they are names like any other argument.
        cases = [
            # arguments, Linux's standard output, Windows' standard output and log
            (["--help"], HELP, console(b"ab"), {b"--help": logged(b"ab")}),
            (["--version"], VERSION, console(b"ab"), {b"--version": logged(b"ab")}),
            (["--version", "x.txt", "/S"], VERSION, b"", {b"--version": logged(b"ab")}),
            (["--help", "--version"], HELP, console(b"ab"), {b"--help": logged(b"ab")}),
            (["x.txt", "--version", "?"], HELP, HELP, {}),
        ]
        for args, linux, windows, windows_files in cases:
            with self.subTest(args=args):
                result, files = self.run_and_take_files(args, b"ab\n")
                if kelvor_cli.WINDOWS:
                    self.assertEqual((result.out, files), (windows, windows_files))
                else:
                    self.assertEqual((result.out, files), (linux, {}))
                self.assertEqual((result.err, result.code), (b"", 0))


    def test_a_name_that_windows_refuses(self):
        if not kelvor_cli.WINDOWS:
            self.skipTest("only Windows refuses a \"?\" in a file name")
        for args in (["??"], ["?x"]):
            with self.subTest(args=args):
                result, files = self.run_and_take_files(args, b"ab\n")
                self.assertEqual((result.out, files, result.code), (FAILURE_MESSAGE, {}, 1))

    def test_the_silent_switch_in_any_place_and_case(self):
        for args, name in ((["/S"], b"kelVOR.txt"), (["/s"], b"kelVOR.txt"),
                           (["/S", "a.txt"], b"a.txt"), (["a.txt", "/s"], b"a.txt"),
                           (["/S", "/S"], b"kelVOR.txt")):
            with self.subTest(args=args):
                self.expect_log(args, b"ab\x82\ncd", b"", name, logged(b"ab\xe9", b"cd"))

    def test_a_log_in_a_missing_directory(self):
        for args in (["missing/x.txt"], ["/S", "missing/x.txt"]):
            with self.subTest(args=args):
                self.expect_failure(args, b"ab\n", "missing/x.txt: dossier introuvable",
                                    log_name="missing/x.txt")
                self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    kelvor_cli.main()
