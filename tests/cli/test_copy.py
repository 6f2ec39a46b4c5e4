"""The copy loop: what reaches standard output and the log file, and the exit code."""

import os
import pty
import subprocess
import unittest

import kelvor_cli
from kelvor_cli import FAILURE_MESSAGE, KelvorTest, console, logged


class CopyTest(KelvorTest):
    def test_lines_are_echoed_as_read_and_logged_in_ansi(self):
        # (input, lines): each line is echoed as read, with the console's line end, and logged
        # converted from code page 850 with CR LF.
        cases = [
            (b"ab\r\ncd\n", [b"ab", b"cd"]),
            (b"", []),
            (b"abc", [b"abc"]),
            (b"a\nb\n", [b"a", b"b"]),
            (b"\r\r\rx\r\r\n\r", [b"x", b""]),
            (b"caf\x82\n", [b"caf\x82"]),
            (b"\xc4\xc4\xb3\xda\n", [b"\xc4\xc4\xb3\xda"]),
            (b"a\x00b\x00\n\x00", [b"a\x00b\x00", b"\x00"]),
        ]
        for given, lines in cases:
            with self.subTest(input=given):
                self.expect([], given, console(*lines), logged(*self.converted(lines)))

    def test_the_end_of_text_byte(self):
        # On Windows 0x1A ends the input where a line would begin and cuts a line short
        # elsewhere; on Linux it is a byte like any other, echoed and logged as it came.
        cases = [
            (b"\x1a", [], [b"\x1a"]),
            (b"ab\r\n\x1acd\r\n", [b"ab"], [b"ab", b"\x1acd"]),
            (b"ab\x1acd\r\nef\x1a", [b"ab", b"ef"], [b"ab\x1acd", b"ef\x1a"]),
            (b"ab\x1acd\x1aef\ngh\n", [b"ab"], [b"ab\x1acd\x1aef", b"gh"]),
        ]
        for given, windows, linux in cases:
            lines = windows if kelvor_cli.WINDOWS else linux
            with self.subTest(input=given):
                self.expect([], given, console(*lines), logged(*lines))

    @staticmethod
    def converted(lines):
        table = {b"caf\x82": b"caf\xe9", b"\xc4\xc4\xb3\xda": b"--\xa6+"}
        return [table.get(line, line) for line in lines]

    def test_every_byte_value_survives_the_echo(self):
        data = bytes(b for b in range(256) if b not in (0x0A, 0x0D, 0x1A)) * 40
        result = self.run_kelvor([], data + b"\n")
        self.assertEqual(result.out, console(data))
        self.assertEqual(result.code, 0)
        self.assertEqual(len(result.log), len(data) + 2)

    def test_an_existing_log_is_replaced(self):
        with open(self.path("kelVOR.txt"), "wb") as f:
            f.write(b"old content that is much longer than the new one\r\n" * 10)
        self.expect([], b"new\n", console(b"new"), logged(b"new"))

    def test_a_line_of_100_megabytes_is_delivered_whole(self):
        line = bytes(range(32, 127)) * (100_000_000 // 95)
        result = self.run_kelvor([], line + b"\r\nend")
        self.assertEqual(result.code, 0)
        self.assertTrue(result.out == console(line, b"end"), "echo differs")
        self.assertTrue(result.log == logged(line, b"end"), "log differs")


class FailureTest(KelvorTest):
    """Every failure of the copy stage: the one message on standard output, exit code 1."""

    def test_a_log_that_is_a_directory(self):
        os.mkdir(self.path("kelVOR.txt"))
        self.expect([], b"ab\n", FAILURE_MESSAGE, None, code=1)

    def test_a_log_on_a_full_device_keeps_nothing_back(self):
        os.symlink("/dev/full", self.path("kelVOR.txt"))
        result = self.run_kelvor([], b"ab\ncd\n", log=None)
        # The echo went out before the log's write failed: on Windows the device is written at
        # the first line end; on Linux both outputs are written out before the next read.
        echoed = console(b"ab") if kelvor_cli.WINDOWS else console(b"ab", b"cd")
        self.assertEqual(result.out, echoed + FAILURE_MESSAGE)
        self.assertEqual(result.code, 1)

    def test_a_log_in_a_directory_that_cannot_be_written(self):
        if os.geteuid() == 0:
            self.skipTest("root writes everywhere")
        os.chmod(self.dir, 0o555)
        self.expect([], b"ab\n", FAILURE_MESSAGE, None, code=1)

    def test_standard_input_closed(self):
        result = self.run_kelvor([], stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))
        self.assertEqual(result.out, FAILURE_MESSAGE)
        self.assertEqual(result.code, 1)
        # The log was opened before the first read and did not take the place of standard input.
        self.assertEqual(result.log, b"")

    def test_standard_input_is_a_directory(self):
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            result = self.run_kelvor([], stdin=fd)
        finally:
            os.close(fd)
        self.assertEqual(result.out, FAILURE_MESSAGE)
        self.assertEqual(result.log, b"")
        self.assertEqual(result.code, 1)

    def test_standard_output_a_closed_pipe(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        lines = b"".join(b"line %03d\n" % i for i in range(100))
        try:
            result = self.run_kelvor([], lines, stdout=write_end)
        finally:
            os.close(write_end)
        # No death by signal: the failure path ends the run with exit code 1, and every line
        # read before the failing echo is in the log.
        self.assertEqual(result.code, 1)
        self.assertTrue(result.log.startswith(b"line 000\r\n"))
        self.assertEqual(len(result.log) % len(b"line 000\r\n"), 0)


class BlockTest(KelvorTest):
    """The moments of writing out, seen at the system calls."""

    def write_sizes(self, stdout, lines, stdin=None):
        trace = self.path("trace")
        env = dict(self.env)
        # LeakSanitizer, in a sanitized build, cannot work under a tracer.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        proc = subprocess.run(
            ["strace", "-o", trace, "-e", "trace=write,read,openat", "-e", "signal=none",
             kelvor_cli.PROGRAM], input=lines, stdin=stdin, stdout=stdout,
            stderr=subprocess.PIPE, cwd=self.dir, env=env)
        self.assertEqual(proc.returncode, 0)
        calls = {"read": [], "write1": [], "writelog": []}
        log_fd = None
        with open(trace) as f:
            for row in f:
                # A sanitized build writes into descriptors of its own: the log's is the one
                # the program opened for it.
                if row.startswith("openat(") and '"kelVOR.txt"' in row:
                    log_fd = row.rsplit("=", 1)[1].strip()
                if not row.startswith(("read(", "write(")):
                    continue
                name, _, rest = row.partition("(")
                fd = rest.split(",")[0]
                size = int(row.rsplit("=", 1)[1])
                if name == "read" and fd == "0":
                    calls["read"].append(size)
                elif name == "write" and fd == "1":
                    calls["write1"].append(size)
                elif name == "write" and fd == log_fd:
                    calls["writelog"].append(size)
        return calls

    def setUp(self):
        super().setUp()
        if kelvor_cli.RUNNER:
            self.skipTest("under a runner the system calls are the runner's, not the program's")
        if subprocess.run(["strace", "-V"], capture_output=True).returncode != 0:
            self.skipTest("strace is not installed")

    def test_a_terminal_gets_a_write_per_line_other_outputs_get_what_was_read(self):
        lines = b"".join(b"%02d-3456789\n" % i for i in range(20))  # 220 bytes in 20 lines
        leader, follower = pty.openpty()
        try:
            terminal = self.write_sizes(follower, lines)
        finally:
            os.close(follower)
            os.close(leader)
        self.assertEqual(terminal["write1"], [11] * 20)
        with open("/dev/null", "wb") as null:
            device = self.write_sizes(null, lines)
        piped = self.write_sizes(subprocess.PIPE, lines)
        # One read takes all; it came back short, so both outputs go out before the next one.
        for calls in (device, piped):
            self.assertEqual(calls["write1"], [220])
        for calls in (terminal, device, piped):
            self.assertEqual(calls["writelog"], [240])
            self.assertEqual(calls["read"], [220, 0])

    def test_a_fast_input_moves_in_blocks_of_64_kib(self):
        size = 20 << 20
        line = b"x" * 99 + b"\n"
        with open(self.path("input"), "wb") as given:
            given.write(line * (size // len(line)))
        with open(self.path("input"), "rb") as given:
            calls = self.write_sizes(subprocess.PIPE, None, stdin=given)
        block = 64 << 10
        self.assertTrue(all(n == block for n in calls["read"][:-2]), calls["read"][:5])
        for name in ("write1", "writelog"):
            self.assertTrue(all(n == block for n in calls[name][:-1]), calls[name][:5])
        total = sum(len(calls[name]) for name in calls)
        self.assertLessEqual(total, 1000)


if __name__ == "__main__":
    kelvor_cli.main()
