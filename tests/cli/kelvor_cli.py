"""Runs the built kelvor as a user would: bytes on standard input, then the exact bytes of
standard output, standard error and the log file, and the exit code.

Usage of a test module: python3 test_x.py PATH_TO_KELVOR [unittest options]
KELVOR_RUNNER, when set, is a command put in front of the program (a Windows build runs
under Wine this way).
"""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
WINDOWS = PROGRAM is not None and PROGRAM.lower().endswith(".exe")  # run under Wine
RUNNER = shlex.split(os.environ.get("KELVOR_RUNNER", ""))
DEFAULT_LOG = "kelVOR.txt"
# The line end of standard output and standard error: each platform's own. The log's lines
# end in CR LF on both.
EOL = b"\r\n" if WINDOWS else b"\n"
# The one failure message of the copy stage, as it reaches a code page 850 console.
FAILURE_MESSAGE = b"kelVOR: Erreur dans la cr\x82ation du fichier de sortie" + EOL


def failed(echoed, reason, encoding="cp850"):
    """(standard output, standard error) of a run whose copy stage failed after `echoed`. On
    Windows the message follows the echo on standard output. On Linux standard output holds the
    echo alone, and standard error the message and a line that says what failed and why:
    "kelVOR: " and `reason` ("kelVOR.txt: accès refusé"), in the console's `encoding`."""
    if WINDOWS:
        return echoed + FAILURE_MESSAGE, b""
    message = FAILURE_MESSAGE.decode("cp850").encode(encoding)
    return echoed, message + ("kelVOR: " + reason).encode(encoding) + EOL


def console(*lines):
    """Lines as standard output shows them."""
    return b"".join(line + EOL for line in lines)


def logged(*lines):
    """Lines as the log file holds them."""
    return b"".join(line + b"\r\n" for line in lines)


# Runs that say nothing of the program, made again:
# - Wine 8's loader can fail an assertion of the C library as the process ends, with exit
#   code 127;
# - about one start in 5,000, more under load, Wine cannot map its shared user data where it
#   must ("failed to map the shared user data", hidden by WINEDEBUG=-all) and ends with exit
#   code 1 before the program starts: nothing written, no file made, no input read. kelvor
#   itself never ends with 1 without a word on standard output or standard error.
WINE_LOADER_FAILURE = b"Inconsistency detected by ld.so"
ATTEMPTS = 3


def wine_failed(code, out, err):
    if not RUNNER:
        return False
    return (code == 127 and WINE_LOADER_FAILURE in (err or b"")) or \
        (code == 1 and not out and not err)


def run(command, **options):
    """subprocess.run, made again while Wine itself fails; standard error must be captured."""
    for _ in range(ATTEMPTS):
        proc = subprocess.run(command, **options)
        if not wine_failed(proc.returncode, proc.stdout, proc.stderr):
            break
    return proc


@dataclass
class Result:
    code: int
    out: bytes
    err: bytes
    log: bytes | None  # None: no log file was left


class KelvorTest(unittest.TestCase):
    maxDiff = 4000

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kelvor-cli-")
        self.dir = self._tmp.name
        # A code page 850 console, named, as on a French Windows (which cmake/wine-run gives
        # the Windows build): without a locale the Linux console is UTF-8.
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        self.env["LC_ALL"] = "C.CP850"

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def read_log(self, name=DEFAULT_LOG):
        if name is None:
            return None
        try:
            with open(self.path(name), "rb") as f:
                return f.read()
        except (FileNotFoundError, IsADirectoryError):
            return None

    def run_kelvor(self, args=(), input=b"", *, stdin=None, stdout=subprocess.PIPE,
                   log=DEFAULT_LOG, preexec_fn=None, timeout=120):
        """Runs the program in the test's folder; `stdin` replaces `input` when given."""
        proc = run(
            RUNNER + [PROGRAM, *args],
            input=None if stdin is not None else input,
            stdin=stdin,
            stdout=stdout,
            stderr=subprocess.PIPE,
            cwd=self.dir,
            env=self.env,
            preexec_fn=preexec_fn,
            timeout=timeout,
        )
        return Result(proc.returncode, proc.stdout, proc.stderr, self.read_log(log))

    def expect_failure(self, args, input, reason, echoed=b"", log=None, log_name=DEFAULT_LOG):
        """A run whose copy stage fails: the message where each build writes it (see failed),
        the log left, and exit code 1."""
        out, err = failed(echoed, reason)
        return self.expect(args, input, out, log, code=1, err=err, log_name=log_name)

    def expect(self, args, input, out, log, code=0, err=b"", log_name=DEFAULT_LOG):
        """One-line case: the exact bytes of every output and the exit code."""
        result = self.run_kelvor(args, input, log=log_name)
        self.assertEqual(result.out, out)
        self.assertEqual(result.log, log)
        self.assertEqual(result.err, err)
        self.assertEqual(result.code, code)
        return result


def main():
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
