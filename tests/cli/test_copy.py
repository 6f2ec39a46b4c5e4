"""The copy loop: what reaches standard output and the log file, and the exit code."""

import fcntl
import os
import pty
import resource
import signal
import subprocess
import unittest

import kelvor_cli
from kelvor_cli import KelvorTest, console, failed, logged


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

    def test_a_log_path_as_long_as_the_system_takes(self):
        # Linux takes a path up to PATH_MAX, zero byte included; Windows stops at MAX_PATH,
        # where the name is refused whole, never cut short into another file's.
        folder = "/".join(["d" * 200] * 19)
        os.makedirs(self.path(folder))
        for name in ("d" * 200 + "/" + "n" * 99, folder + "/" + "n" * 200):
            with self.subTest(length=len(name)):
                if kelvor_cli.WINDOWS:
                    self.expect_failure([name], b"ab\n", "", log_name=name)
                else:
                    self.expect([name], b"ab\n", console(b"ab"), logged(b"ab"), log_name=name)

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
    """Every failure of the copy stage: the one message, exit code 1. Windows writes it on
    standard output; Linux on standard error, with what failed and why."""

    def test_a_log_that_is_a_directory(self):
        os.mkdir(self.path("kelVOR.txt"))
        self.expect_failure([], b"ab\n", "kelVOR.txt: c'est un dossier")

    def test_a_log_on_a_full_device_keeps_nothing_back(self):
        os.symlink("/dev/full", self.path("kelVOR.txt"))
        result = self.run_kelvor([], b"ab\ncd\n", log=None)
        # The echo went out before the log's write failed: on Windows the device is written at
        # the first line end; on Linux both outputs are written out before the next read.
        echoed = console(b"ab") if kelvor_cli.WINDOWS else console(b"ab", b"cd")
        self.assertEqual((result.out, result.err),
                         failed(echoed, "kelVOR.txt: disque plein"))
        self.assertEqual(result.code, 1)

    def test_a_log_in_a_directory_that_cannot_be_written(self):
        if os.geteuid() == 0:
            self.skipTest("root writes everywhere")
        os.chmod(self.dir, 0o555)
        self.expect_failure([], b"ab\n", "kelVOR.txt: accès refusé")

    def test_standard_input_closed(self):
        result = self.run_kelvor([], stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))
        self.assertEqual((result.out, result.err),
                         failed(b"", "entrée standard: descripteur de fichier incorrect"))
        self.assertEqual(result.code, 1)
        # The log was opened before the first read and did not take the place of standard input.
        self.assertEqual(result.log, b"")

    def test_standard_input_is_a_directory(self):
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            result = self.run_kelvor([], stdin=fd)
        finally:
            os.close(fd)
        self.assertEqual((result.out, result.err),
                         failed(b"", "entrée standard: c'est un dossier"))
        self.assertEqual(result.log, b"")
        self.assertEqual(result.code, 1)

    def test_standard_output_a_closed_pipe(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        lines = b"".join(b"line %03d\n" % i for i in range(100))
        try:
            # Started with SIGPIPE ignored, as a shell's background job may be.
            result = self.run_kelvor([], lines, stdout=write_end,
                                     preexec_fn=lambda: signal.signal(signal.SIGPIPE,
                                                                      signal.SIG_IGN))
        finally:
            os.close(write_end)
        # No death by signal: the failure path ends the run with exit code 1, and every line
        # read before the failing echo is in the log.
        self.assertEqual(result.code, 1)
        self.assertTrue(result.log.startswith(b"line 000\r\n"))
        self.assertEqual(len(result.log) % len(b"line 000\r\n"), 0)
        # Windows' message went the way of the echo; Linux tells it on standard error.
        if not kelvor_cli.WINDOWS:
            self.assertEqual(result.err, failed(b"", "sortie standard: tube fermé")[1])


class ReasonTest(KelvorTest):
    """The line that says what failed and why, on a real file system, as Linux tools write it:
    "kelVOR: " what failed (the log by its name as given, or a standard stream), ": " why. Run
    unprivileged, so that refusals are refused."""

    NOBODY = 65534

    def setUp(self):
        super().setUp()
        if kelvor_cli.WINDOWS:
            self.skipTest("Windows writes the message alone, on standard output")
        self.drop = None
        if os.geteuid() == 0:
            # The folder is the test's own and open to all: nobody works in it.
            os.chmod(self.dir, 0o777)
            self.drop = self.run_as_nobody

    def run_as_nobody(self):
        os.setgroups([])
        os.setgid(self.NOBODY)
        os.setuid(self.NOBODY)

    def made(self, name, mode=0o666):
        with open(self.path(name), "wb"):
            pass
        os.chmod(self.path(name), mode)
        return name

    def test_each_cause_in_a_utf8_and_an_850_console(self):
        long_path = "/".join(["d" * 200] * 20)  # 4019 bytes: taken
        os.makedirs(self.path(long_path))
        too_long = long_path + "/" + "n" * 200 + "/" + "n" * 780  # 5000 bytes
        # (how the run is set up, the log's name, what failed as given, why). The name is
        # shown as given, in the bytes of the file system, never converted.
        cases = [
            (lambda: None, "nodir/x.log", b"nodir/x.log", "dossier introuvable"),
            (lambda: None, b"caf\xe9/x.log", b"caf\xe9/x.log", "dossier introuvable"),
            (lambda: self.made("ro.log", 0o444), "ro.log", b"ro.log", "accès refusé"),
            (lambda: os.mkdir(self.path("dir.log")), "dir.log", b"dir.log", "c'est un dossier"),
            (lambda: None, "n" * 300, b"n" * 300, "nom trop long"),
            (lambda: None, too_long, too_long.encode(), "nom trop long"),
        ]
        for encoding, locale in (("utf-8", "C.UTF-8"), ("cp850", "C.CP850")):
            self.env["LC_ALL"] = locale
            for prepare, log, name, why in cases:
                with self.subTest(locale=locale, log=log[:40]):
                    prepare()
                    result = self.run_kelvor([log], b"ab\n", log=None, preexec_fn=self.drop)
                    self.assert_told(result, b"", name + b": " + why.encode(encoding), encoding)
                    self.clear()

    def test_a_log_held_by_another_writer(self):
        held = self.made("held.log")
        with open(self.path(held), "rb") as other:
            fcntl.flock(other, fcntl.LOCK_EX)
            result = self.run_kelvor([held], b"ab\n", log=None, preexec_fn=self.drop)
        self.assert_told(result, b"", b"held.log: d\x82j\x85 ouvert par un autre programme")

    def test_failures_of_writing(self):
        # The line was read and echoed before its log entry failed.
        os.symlink("/dev/full", self.path("full.log"))
        result = self.run_kelvor(["full.log"], b"ab\n", log=None, preexec_fn=self.drop)
        self.assert_told(result, b"ab\n", b"full.log: disque plein")
        # Two bytes of the log's four went in before the limit.
        result = self.run_kelvor(["big.log"], b"ab\n", log="big.log",
                                 preexec_fn=self.limit_files_to_two_bytes)
        self.assert_told(result, b"ab\n", b"big.log: limite de taille de fichier d\x82pass\x82e")
        self.assertEqual(result.log, b"ab")
        with open("/dev/full", "wb") as full:
            result = self.run_kelvor([], b"ab\n", stdout=full, preexec_fn=self.drop)
        self.assert_told(result, None, b"sortie standard: disque plein")

    def limit_files_to_two_bytes(self):
        resource.setrlimit(resource.RLIMIT_FSIZE, (2, 2))
        if self.drop:
            self.drop()

    def assert_told(self, result, echoed, reason, encoding="cp850"):
        """Standard output held `echoed` (None: not captured), standard error the message and
        "kelVOR: " `reason`, and the run ended with exit code 1."""
        message = kelvor_cli.FAILURE_MESSAGE.decode("cp850").encode(encoding)
        self.assertEqual((result.out, result.err, result.code),
                         (echoed, message + b"kelVOR: " + reason + b"\n", 1))

    def clear(self):
        for name in os.listdir(self.dir):
            path = self.path(name)
            if os.path.isdir(path) and not os.path.islink(path):
                if name != "d" * 200:
                    os.rmdir(path)
            else:
                os.remove(path)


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
