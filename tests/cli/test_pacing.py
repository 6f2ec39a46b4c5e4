"""On Linux the echo and the log keep pace with a slow command: what was read is written out
before a read that may wait, so a line, or a prompt without its line end, is in both as soon as
it is read, never at the end of the input. A character whose bytes come in two writes is logged
as the one character. A line of many megabytes goes on in pieces as it is read and is never
held whole.

Linux only: Windows' streams are written out when their 128-byte buffers fill.

Usage: python3 test_pacing.py PATH_TO_KELVOR [unittest options]
"""

import hashlib
import os
import select
import subprocess
import threading
import time
import unittest

import kelvor_cli
from kelvor_cli import DEFAULT_LOG, KelvorTest, logged

# Generous: only a run that waits for the end of its input comes near it.
DEADLINE = 10.0
LONG_DEADLINE = 120.0
MIB = 1024 * 1024


class PacedRun:
    """kelvor fed through a pipe by the test, its echo read from another as it comes."""

    def __init__(self, test):
        self.test = test
        self.proc = subprocess.Popen([*kelvor_cli.RUNNER, kelvor_cli.PROGRAM],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=test.dir, env=test.env)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.echo = b""

    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def log(self):
        return self.test.read_log() or b""

    def wait_for(self, echo, log, what):
        """Waits until the echo and the log are exactly `echo` and `log`, with the input still
        open: the program must not wait for its end."""
        end = time.monotonic() + DEADLINE
        while self.echo != echo or self.log() != log:
            left = end - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                self.test.fail("%s: echo %r and log %r, not %r and %r"
                               % (what, self.echo, self.log(), echo, log))
            ready, _, _ = select.select([self.proc.stdout], [], [], min(left, 0.01))
            if ready:
                self.echo += self.proc.stdout.read() or b""

    def finish(self):
        """Ends the input; answers the exit code and standard error."""
        self.proc.stdin.close()
        os.set_blocking(self.proc.stdout.fileno(), True)
        self.echo += self.proc.stdout.read()
        err = self.proc.stderr.read()
        return self.proc.wait(timeout=60), err

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass


def one_line(mib):
    """A line of `mib` MiB with its line end: printable ASCII and the code page 850 e acute."""
    block = bytes(range(0x20, 0x7F)) + b"\x82"
    return (block * (mib * MIB // len(block) + 1))[:mib * MIB] + b"\n"


def peak_kib(pid):
    """The process's peak resident memory so far. The kernel keeps it per address space, so it
    is the program's own: a child's ru_maxrss would count its parent's memory before exec."""
    with open("/proc/%d/status" % pid) as status:
        for field in status:
            if field.startswith("VmHWM:"):
                return int(field.split()[1])
    raise AssertionError("no VmHWM in /proc/%d/status" % pid)


class PacingTest(KelvorTest):
    def paced_run(self):
        run = PacedRun(self)
        self.addCleanup(run.kill)
        return run

    def test_every_line_is_echoed_and_logged_before_the_next_is_written(self):
        run = self.paced_run()
        lines = [b"ligne %02d %s" % (number, b"x" * number) for number in range(20)]
        for count, line in enumerate(lines, 1):
            run.write(line + b"\n")
            run.wait_for(b"".join(l + b"\n" for l in lines[:count]), logged(*lines[:count]),
                         "line %d" % count)
        code, err = run.finish()
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(run.echo, b"".join(l + b"\n" for l in lines))
        self.assertEqual(run.log(), logged(*lines))

    def test_a_prompt_without_its_line_end_is_shown_and_logged_at_once(self):
        self.env["LC_ALL"] = "C.UTF-8"
        run = self.paced_run()
        prompt = "Mot de passe \u00e0 saisir : ".encode()
        run.write(prompt)
        run.wait_for(prompt, b"Mot de passe \xe0 saisir : ", "the prompt")
        run.write(b"secret\n")
        run.wait_for(prompt + b"secret\n", b"Mot de passe \xe0 saisir : secret\r\n", "the answer")
        self.assertEqual(run.finish(), (0, b""))

    def test_a_character_split_across_two_writes_is_logged_whole(self):
        self.env["LC_ALL"] = "C.UTF-8"
        run = self.paced_run()
        run.write(b"caf\xc3")
        # Its first byte is echoed as it came, and held back from the log until the next.
        run.wait_for(b"caf\xc3", b"caf", "the first byte")
        run.write(b"\xa9\n")
        run.wait_for(b"caf\xc3\xa9\n", b"caf\xe9\r\n", "the second byte")
        self.assertEqual(run.finish(), (0, b""))

    def pass_line(self, line):
        """Feeds `line` through a pipe and reads the echo from another; once the whole line is
        echoed, with the input still open, answers the echo's size and hash and the program's
        peak memory. The log is then complete when the run has ended."""
        proc = subprocess.Popen([*kelvor_cli.RUNNER, kelvor_cli.PROGRAM], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                                env=self.env)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        def feed():
            proc.stdin.write(line)
            proc.stdin.flush()
        writer = threading.Thread(target=feed)
        writer.start()
        digest, size = hashlib.sha256(), 0
        echo = proc.stdout.fileno()
        end = time.monotonic() + LONG_DEADLINE
        while size < len(line):
            left = end - time.monotonic()
            self.assertGreater(left, 0, "%d bytes of the line echoed, the rest not" % size)
            ready, _, _ = select.select([echo], [], [], left)
            chunk = os.read(echo, 1 << 16) if ready else b""
            if ready and not chunk:
                break  # the program ended: the checks below tell how
            digest.update(chunk)
            size += len(chunk)
        writer.join()
        peak = peak_kib(proc.pid)
        proc.stdin.close()
        rest = proc.stdout.read()
        err = proc.stderr.read()
        code = proc.wait(timeout=60)
        for stream in (proc.stdout, proc.stderr):
            stream.close()
        self.assertEqual((code, err, rest), (0, b"", b""))
        return size, digest.hexdigest(), peak

    def test_a_line_of_20_mib_goes_through_in_little_memory(self):
        *_, small_peak = self.pass_line(one_line(1))
        line = one_line(20)
        size, sha256, peak = self.pass_line(line)
        self.assertEqual((size, sha256), (len(line), hashlib.sha256(line).hexdigest()))
        log = self.read_log(DEFAULT_LOG)
        expected_log = line[:-1].replace(b"\x82", b"\xe9") + b"\r\n"
        self.assertEqual(len(log), len(expected_log))
        self.assertEqual(hashlib.sha256(log).digest(), hashlib.sha256(expected_log).digest())
        # Held whole, the line alone would take 20 MiB more than a line of one.
        self.assertLess(peak - small_peak, 4 * 1024, (small_peak, peak))
        if not os.environ.get("KELVOR_SANITIZED"):  # the sanitizers' own memory comes first
            self.assertLess(peak, 16 * 1024)

if __name__ == "__main__":
    kelvor_cli.main()
