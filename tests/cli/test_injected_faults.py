"""Faults injected by strace into the system calls of the real program: interrupted calls,
would-block answers and short writes are retried without a trace in the output; an I/O error
in the middle of the stream ends the copy stage with its message and exit code 1, and what
reached the log before the fault stays there intact.

Standard input and output are regular files, so every run makes the same calls; address-space
randomisation is turned off so that the start-up's own calls do too. A call is chosen by its
number among the calls of its kind (`when=`), found by tracing a clean run first.

Usage: python3 test_injected_faults.py PATH_TO_KELVOR [unittest options]
"""

import os
import platform
import re
import shutil
import subprocess
import unittest

import kelvor_cli
from kelvor_cli import KelvorTest, console, failed, logged

# Six and a half of the Linux program's 64 KiB blocks.
LINES = [b"line %05d abcdefghij" % i for i in range(20000)]
INPUT = b"".join(line + b"\n" for line in LINES)
# Plain ASCII: the echo and the log differ only in their line ends.
ECHOED = console(*LINES)
LOGGED = logged(*LINES)
BLOCK = 64 << 10
CALL = re.compile(r"^(read|write|close)\((\d+)[,)].*\s+= (-?\d+)( .*)?$")
LOG_OPENED = re.compile(r'^openat\(.*"kelVOR\.txt".*\)\s+= (\d+)$')


def lines_through(offset, expected):
    """How many whole lines of `expected` (the echo or the log) lie within its first `offset`
    bytes."""
    return sum(1 for i in range(len(LINES)) if len(expected) // len(LINES) * (i + 1) <= offset)


def first_lines(expected, count):
    """The first `count` lines of `expected`, the echo or the log."""
    return expected[:count * len(expected) // len(LINES)]


class InjectedFaultTest(KelvorTest):
    def setUp(self):
        super().setUp()
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        if subprocess.run(["strace", "-o", "/dev/null", "true"]).returncode != 0:
            self.skipTest("strace cannot trace here")
        with open(self.path("in"), "wb") as f:
            f.write(INPUT)

    def traced(self, *inject):
        """Runs the program under strace; the result and its read and write calls, in order,
        as (name, fd, result, injected)."""
        trace = self.path("trace")
        options = [o for rule in inject for o in ("-e", "inject=" + rule)]
        env = dict(self.env)
        # LeakSanitizer, in a sanitized build, cannot work under a tracer.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        with open(self.path("in"), "rb") as given, open(self.path("out"), "wb") as out:
            proc = subprocess.run(
                ["setarch", platform.machine(), "-R", "strace", "-o", trace, "-e",
                 "trace=read,write,close,openat", "-e", "signal=none", *options,
                 *kelvor_cli.RUNNER, kelvor_cli.PROGRAM],
                stdin=given, stdout=out, stderr=subprocess.PIPE, cwd=self.dir, env=env,
                timeout=120)
        with open(self.path("out"), "rb") as f:
            result = kelvor_cli.Result(proc.returncode, f.read(), proc.stderr, self.read_log())
        calls = []
        with open(trace) as f:
            for row in f:
                opened = LOG_OPENED.match(row.strip())
                if opened:
                    self.log = int(opened[1])
                match = CALL.match(row.strip())
                if match:
                    calls.append((match[1], int(match[2]), int(match[3]),
                                  "(INJECTED)" in (match[4] or "")))
        return result, calls

    def inject(self, name, fd, nth, action, count=1):
        """Injects `action` into the `nth` (from 1) `name` call on `fd` and the count - 1 calls
        of that kind after it; the result, and the calls that were injected."""
        _, calls = self.traced()
        same_kind = [(n, f) for n, f, _, _ in calls if n == name]
        chosen = [i for i, call in enumerate(same_kind, 1) if call == (name, fd)]
        self.assertGreaterEqual(len(chosen), nth, "too few %s calls on %d" % (name, fd))
        when = chosen[nth - 1]
        rule = "%s:%s:when=%d..%d" % (name, action, when, when + count - 1)
        result, calls = self.traced(rule)
        injected = [(n, f) for n, f, _, hit in calls if hit]
        self.assertEqual(injected[:1], [(name, fd)], "the fault missed its call")
        return result, calls

    def log_fd(self):
        """The log's descriptor: a sanitized build writes into descriptors of its own too."""
        self.traced()
        return self.log

    def test_interrupted_and_refused_calls_are_retried_unseen(self):
        log = self.log_fd()
        for name, fd in (("read", 0), ("write", 1), ("write", log)):
            for action in ("error=EINTR", "error=EAGAIN"):
                with self.subTest(call=name, fd=fd, action=action):
                    result, calls = self.inject(name, fd, 3, action, count=2)
                    self.assertEqual((result.code, result.err), (0, b""))
                    self.assertEqual(result.out, ECHOED)
                    self.assertEqual(result.log, LOGGED)
                    # Both failures fell on the same call, asked again with the same size.
                    on_fd = [c for c in calls if c[:2] == (name, fd)]
                    first = next(i for i, c in enumerate(on_fd) if c[3])
                    self.assertEqual([c[3] for c in on_fd[first:first + 3]], [True, True, False])

    def test_an_interrupted_closing_counts_as_done(self):
        # Linux has released the descriptor even then: closing it again could close another
        # file, and failing would report a log that is whole.
        log = self.log_fd()
        # The loader closed the same number before, for its libraries: the log's is the last.
        _, calls = self.traced()
        last = sum(1 for call in calls if call[:2] == ("close", log))
        result, calls = self.inject("close", log, last, "error=EINTR")
        self.assertEqual((result.code, result.err), (0, b""))
        self.assertEqual(result.out, ECHOED)
        self.assertEqual(result.log, LOGGED)
        self.assertEqual([c for c in calls if c[:2] == ("close", log)][-1], ("close", log, -1, True))

    def test_a_short_write_goes_on_with_the_rest(self):
        # strace makes a call return a count without running it, so the bytes it claims never
        # arrive: what arrives shows that each further call started right after them.
        log = self.log_fd()
        for fd in (1, log):
            with self.subTest(fd=fd):
                result, calls = self.inject("write", fd, 2, "retval=1", count=4)
                self.assertEqual((result.code, result.err), (0, b""))
                on_fd = [c for c in calls if c[:2] == ("write", fd)]
                self.assertEqual([size for _, _, size, _ in on_fd[1:6]], [1, 1, 1, 1, BLOCK - 4])
                def cut(expected):
                    return expected[:BLOCK] + expected[BLOCK + 4:]
                self.assertEqual(result.out, cut(ECHOED) if fd == 1 else ECHOED)
                self.assertEqual(result.log, cut(LOGGED) if fd == log else LOGGED)

    def test_an_input_error_mid_stream(self):
        result, _ = self.inject("read", 0, 4, "error=EIO")
        # Three reads went well: every byte they held was copied, and the line cut by the
        # failing read ends where the read failed, so both outputs end in whole lines.
        read = INPUT[:3 * BLOCK].split(b"\n")
        self.assertNotEqual(read[-1], b"", "the failing read should cut a line")
        self.assertEqual((result.out, result.err),
                         failed(console(*read), "entrée standard: erreur d'entrée/sortie"))
        self.assertEqual(result.log, logged(*read))
        self.assertEqual(result.code, 1)

    # A write that takes no byte and gives no error fails like one that gives an error; an
    # error without a text of its own is told by its number.
    FAILING_WRITES = (("error=EIO", "erreur d'entrée/sortie"), ("retval=0", "disque plein"),
                      ("error=EINVAL", "erreur 87"))

    def test_an_output_error_mid_stream(self):
        # The second block of the echo fails: its bytes are lost, and the line whose echo filled
        # it is the last one read; every line before it reached the log.
        failing = lines_through(2 * BLOCK, ECHOED)
        for action, why in self.FAILING_WRITES:
            with self.subTest(action=action):
                result, _ = self.inject("write", 1, 2, action)
                # The second block's bytes are lost: the first is all the echo holds.
                self.assertEqual((result.out, result.err),
                                 failed(ECHOED[:BLOCK], "sortie standard: " + why))
                self.assertEqual(result.log, first_lines(LOGGED, failing))
                self.assertEqual(result.code, 1)

    def test_a_log_error_mid_stream(self):
        # The log's second block fails: its bytes are lost, the first block stays intact, and
        # the echo went as far as the line whose log entry failed.
        failing = lines_through(2 * BLOCK, LOGGED)
        log = self.log_fd()
        for action, why in self.FAILING_WRITES:
            with self.subTest(action=action):
                result, _ = self.inject("write", log, 2, action)
                self.assertTrue(result.log.startswith(LOGGED[:BLOCK]))
                self.assertLessEqual(len(result.log), BLOCK + 2)
                self.assertEqual((result.out, result.err),
                                 failed(first_lines(ECHOED, failing + 1), "kelVOR.txt: " + why))
                self.assertEqual(result.code, 1)

    def test_a_log_error_before_the_next_read(self):
        # Three short lines came in a read that came back short, so they reach the echo and
        # then the log in one write each before the next read: the log's write fails, and the
        # failure is the copy stage's all the same, though every line was read.
        short = b"".join(line + b"\n" for line in LINES[:3])
        with open(self.path("in"), "wb") as f:
            f.write(short)
        result, calls = self.inject("write", self.log_fd(), 1, "error=ENOSPC")
        self.assertEqual([c for c in calls if c[:2] == ("write", self.log)][0][2], -1)
        # The write that failed was the log's, though it was made for the read.
        self.assertEqual((result.out, result.err),
                         failed(first_lines(ECHOED, 3), "kelVOR.txt: disque plein"))
        self.assertEqual(result.log, b"")
        self.assertEqual(result.code, 1)

if __name__ == "__main__":
    kelvor_cli.main()
