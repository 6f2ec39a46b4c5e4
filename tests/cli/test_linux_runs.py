"""How a run ends on Linux when it is interrupted, shares its log or meets the file-size limit.

- SIGINT, SIGTERM and SIGHUP end the input where it stands: every byte already read is echoed
  and logged (a last line without its line end still a line), both streams are written out and
  closed, and the process then ends by that same signal. A second signal ends it at once; a
  signal ignored when the program started stays ignored.
- One writer per log: a second run given a log that another run is writing fails before it
  reads anything and leaves that log alone; devices and FIFOs are shared freely.
- Past the file-size limit the log's write fails like any other: the failure message and exit
  code 1, never a death by SIGXFSZ.

Linux only: the Windows build keeps the platform's own console-interrupt handling and share
modes, which Wine does not reproduce faithfully.

Usage: python3 test_linux_runs.py PATH_TO_KELVOR [unittest options]
KELVOR_INTERRUPT_RUNS sets the number of seeded interrupted runs (400 by default).
"""

import array
import fcntl
import os
import random
import resource
import select
import signal
import subprocess
import termios
import threading
import time
import unittest

import kelvor_cli
from kelvor_cli import DEFAULT_LOG, FAILURE_MESSAGE, KelvorTest, console, logged

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
RUNS = int(os.environ.get("KELVOR_INTERRUPT_RUNS", "400"))
# Generous: only a run that hangs comes near it.
DEADLINE = 30.0


def lines_of(data):
    """The lines of ASCII text whose only controls are LF and CR LF, the last possibly cut in
    the middle: a CR with nothing after it is dropped, as at the end of the data."""
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return [line[:-1] if line.endswith(b"\r") else line for line in lines]


def starting_state(ignored=(), file_size=None):
    """preexec_fn: the interrupt signals at their defaults unless `ignored`, and unblocked.
    The tests' own shell may have them ignored (a background job, nohup), and the program
    rightly keeps what it inherits."""
    def prepare():
        for number in SIGNALS:
            signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)
        if file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
    return prepare


def wait_for(condition, what):
    """Polls an observable fact until it holds."""
    end = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > end:
            raise AssertionError("%s: not seen within %d s" % (what, DEADLINE))
        time.sleep(0.001)


def queued(fd):
    """The bytes waiting in a pipe, not yet taken by its reader."""
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count, True)
    return count[0]


def blocked_on(proc, fd):
    """True while the process waits in a system call on descriptor `fd` (read, write)."""
    try:
        with open("/proc/%d/syscall" % proc.pid) as f:
            call = f.read().split()
    except PermissionError:
        raise unittest.SkipTest("this kernel hides the system call a process waits in")
    except FileNotFoundError:
        if not os.path.exists("/proc/self/syscall"):
            raise unittest.SkipTest("this kernel does not show the system call a process waits in")
        return False  # the process has ended
    return len(call) > 1 and call[0] not in ("running", "-1") and int(call[1], 16) == fd


def wait_until_blocked_on(proc, fd, what):
    wait_for(lambda: blocked_on(proc, fd) or proc.poll() is not None, what)
    if proc.poll() is not None:
        raise AssertionError("%s: the run ended first, with %d" % (what, proc.returncode))


def drain(fd):
    """Everything a pipe holds now, without waiting."""
    os.set_blocking(fd, False)
    data = bytearray()
    while True:
        try:
            piece = os.read(fd, 65536)
        except BlockingIOError:
            break
        if not piece:
            break
        data += piece
    return bytes(data)


def end(proc):
    """Cleanup: a run a failed test left behind is killed, its pipes closed."""
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    for stream in (proc.stdout, proc.stderr):
        if stream is not None:
            stream.close()


class PipedRun:
    """The program reading a pipe of which the test keeps both ends: the write end, so that the
    input never ends unless the test says so, and the read end, to see what the program took."""

    def __init__(self, test, args=(), stdout=subprocess.PIPE, preexec_fn=None):
        self.test = test
        self.read_end, self.write_end = os.pipe()
        test.addCleanup(self.close)
        self.proc = subprocess.Popen(
            [kelvor_cli.PROGRAM, *args], stdin=self.read_end, stdout=stdout,
            stderr=subprocess.PIPE, cwd=test.dir, env=test.env,
            preexec_fn=preexec_fn or starting_state())

    def write(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.write_end, view):]

    def end_input(self):
        os.close(self.write_end)
        self.write_end = None

    def wait_until_started(self, log):
        # The log is made after the signals are taken over and before anything is read.
        wait_for(lambda: os.path.exists(log), "the log file")

    def wait_until_waiting(self):
        """Until the program has taken every byte written and waits for more."""
        wait_for(lambda: queued(self.read_end) == 0 or self.proc.poll() is not None,
                 "the program taking its input")
        wait_until_blocked_on(self.proc, 0, "the program waiting for input")

    def finish(self):
        """Standard output, standard error and the exit code once the process has ended."""
        try:
            out, err = self.proc.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.test.fail("the run has not ended within %d s" % DEADLINE)
        return out, err, self.proc.returncode

    def close(self):
        end(self.proc)
        for fd in (self.read_end, self.write_end):
            if fd is not None:
                os.close(fd)


class TerminalRun:
    """The program with a pseudo-terminal as standard input and output, as typed at a prompt.
    The terminal neither echoes what is typed nor changes what is written, so the master side
    reads exactly the program's output; a character device gets it line by line."""

    def __init__(self, test, preexec_fn):
        self.test = test
        self.master, slave = os.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.end_of_file = attributes[6][termios.VEOF]
        try:
            self.proc = subprocess.Popen(
                [kelvor_cli.PROGRAM], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                cwd=test.dir, env=test.env, preexec_fn=preexec_fn)
        finally:
            os.close(slave)
        test.addCleanup(self.close)
        self.output = b""

    def read_output(self, deadline):
        """Reads the master once; False when the program's side is gone."""
        ready, _, _ = select.select([self.master], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            return True
        try:
            piece = os.read(self.master, 4096)
        except OSError:  # EIO: no process holds the terminal any more
            return False
        self.output += piece
        return bool(piece)

    def type_line(self, text):
        """Types a line and waits for its echo."""
        os.write(self.master, text + b"\n")
        expected = self.output + text + b"\n"
        deadline = time.monotonic() + DEADLINE
        while len(self.output) < len(expected) and time.monotonic() < deadline:
            if not self.read_output(deadline):
                break
        self.test.assertEqual(self.output, expected, "the echo of a typed line")
        wait_until_blocked_on(self.proc, 0, "the program waiting for the next line")

    def type_end_of_file(self):
        os.write(self.master, self.end_of_file)

    def finish(self):
        try:
            _, err = self.proc.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.test.fail("the run has not ended within %d s" % DEADLINE)
        deadline = time.monotonic() + DEADLINE
        while self.read_output(deadline) and time.monotonic() < deadline:
            pass
        return self.output, err, self.proc.returncode

    def close(self):
        end(self.proc)
        os.close(self.master)


class LinuxRunTest(KelvorTest):
    def setUp(self):
        super().setUp()
        if kelvor_cli.RUNNER or kelvor_cli.WINDOWS:
            self.skipTest("Linux signals, locks and limits; the Windows build has its own")
        self.log = self.path(DEFAULT_LOG)

    def remove_log(self):
        if os.path.exists(self.log):
            os.remove(self.log)


class InterruptTest(LinuxRunTest):
    def test_bytes_read_before_the_signal_are_lines_logged_whole(self):
        # (input taken before the signal, lines): a cut line and half a CR LF are still lines.
        cases = [
            (b"", []),
            (b"one\ntwo", [b"one", b"two"]),
            (b"one\r\ntwo\r", [b"one", b"two"]),
            (b"one\r\n\r\n", [b"one", b""]),
            (b"x" * 300, [b"x" * 300]),
        ]
        for (given, lines), number in zip(cases, SIGNALS * 2):
            with self.subTest(input=given[:20], signal=number.name):
                self.remove_log()
                run = PipedRun(self)
                run.wait_until_started(self.log)
                run.write(given)
                run.wait_until_waiting()
                run.proc.send_signal(number)
                out, err, code = run.finish()
                self.assertEqual((code, err), (-number, b""))
                self.assertEqual(out, console(*lines))
                self.assertEqual(self.read_log(), logged(*lines))

    def test_a_signal_at_any_moment_loses_no_byte_read(self):
        for seed in range(RUNS):
            rng = random.Random(seed)
            number = rng.choice(SIGNALS)
            data = self.random_lines(rng)
            passed = False
            with self.subTest(seed=seed, signal=number.name, size=len(data)):
                self.remove_log()
                out, err, code, taken = self.interrupted_run(data, number, rng)
                lines = lines_of(data[:taken])
                # The log and the echo hold exactly the lines of the bytes the program took
                # from the pipe, the last one perhaps cut short, each with its line end.
                self.assertEqual((code, err), (-number, b""), "seed %d" % seed)
                self.assertEqual(out, console(*lines), "seed %d, %d bytes taken" % (seed, taken))
                self.assertEqual(self.read_log(), logged(*lines),
                                 "seed %d, %d bytes taken" % (seed, taken))
                passed = True
            if not passed:
                break  # the first failing seed is the report; the next could each hang

    @staticmethod
    def random_lines(rng):
        """Printable ASCII lines of every length around the 128-byte buffer, empty ones
        among them, ended by LF or CR LF, the last now and then without its line end."""
        data = bytearray()
        for _ in range(rng.randrange(1, 120)):
            kind = rng.random()
            size = (0 if kind < 0.1 else rng.randrange(128, 400) if kind < 0.2
                    else rng.randrange(1, 100))
            data += bytes(rng.randrange(0x20, 0x7F) for _ in range(size))
            data += rng.choice([b"\n", b"\r\n"])
        if rng.random() < 0.5:
            data += bytes(rng.randrange(0x20, 0x7F) for _ in range(rng.randrange(1, 200)))
        return bytes(data)

    def interrupted_run(self, data, number, rng):
        """Writes `data` in random pieces with random pauses and sends the signal once a
        random amount has been written, all of it now and then (the program then waits for
        more). The output, the error output, the exit code and how many bytes the program
        took from its input."""
        run = PipedRun(self)
        feeder_rng = random.Random(rng.random())
        moment = len(data) if rng.random() < 0.25 else rng.randrange(len(data) + 1)
        written = 0
        reached = threading.Event()
        stop = threading.Event()

        def feed():
            nonlocal written
            os.set_blocking(run.write_end, False)
            while written < len(data) and not stop.is_set():
                piece = data[written:written + feeder_rng.randrange(1, 300)]
                try:
                    written += os.write(run.write_end, piece)
                except BlockingIOError:
                    select.select([], [run.write_end], [], 0.05)
                if written >= moment:
                    reached.set()
                time.sleep(feeder_rng.choice([0, 0, 0, 0.0005, 0.002]))
            reached.set()

        run.wait_until_started(self.log)
        if moment == 0:
            reached.set()
        feeder = threading.Thread(target=feed)
        feeder.start()
        try:
            self.assertTrue(reached.wait(DEADLINE), "the feeder stalled")
            # Every moment is a fair one: the pause only varies where the signal falls.
            time.sleep(rng.choice([0, 0, 0.0002, 0.001]))
            run.proc.send_signal(number)
            out, err, code = run.finish()
        finally:
            stop.set()
            feeder.join()
        return out, err, code, written - len(drain(run.read_end))

    def test_a_write_out_that_fails_ends_in_the_failure_message(self):
        # A file-size limit below the log's first block: its write-out at the end fails.
        run = PipedRun(self, preexec_fn=starting_state(file_size=8))
        run.wait_until_started(self.log)
        run.write(b"abc\ndefghij")
        run.wait_until_waiting()
        run.proc.send_signal(signal.SIGTERM)
        out, err, code = run.finish()
        self.assertEqual((out, err, code), (b"abc\ndefghij\n" + FAILURE_MESSAGE, b"", 1))
        self.assertEqual(self.read_log(), b"abc\r\ndef")

    def test_a_terminal_that_waits_ends_on_the_signal_alone(self):
        for number in SIGNALS:
            with self.subTest(signal=number.name):
                self.remove_log()
                run = TerminalRun(self, starting_state())
                run.type_line(b"first line")
                run.type_line(b"second")
                # No end of file: the signal alone must end the wait for the next line.
                run.proc.send_signal(number)
                out, err, code = run.finish()
                self.assertEqual((code, err), (-number, b""))
                self.assertEqual(out, b"first line\nsecond\n")
                self.assertEqual(self.read_log(), b"first line\r\nsecond\r\n")

    def test_an_ignored_signal_stays_ignored(self):
        for number in SIGNALS:
            with self.subTest(signal=number.name):
                self.remove_log()
                run = TerminalRun(self, starting_state(ignored=(number,)))
                run.type_line(b"before")
                # Sent while the program waits: caught, it would end that wait.
                run.proc.send_signal(number)
                run.type_line(b"after")
                run.type_end_of_file()
                out, err, code = run.finish()
                self.assertEqual((code, err), (0, b""))
                self.assertEqual(out, b"before\nafter\n")
                self.assertEqual(self.read_log(), b"before\r\nafter\r\n")

    def test_a_second_signal_ends_a_run_stuck_in_its_write_out(self):
        for first, second in [(signal.SIGINT, signal.SIGINT), (signal.SIGTERM, signal.SIGHUP),
                              (signal.SIGHUP, signal.SIGINT)]:
            with self.subTest(first=first.name, second=second.name):
                self.remove_log()
                out_read, out_write = os.pipe()
                self.addCleanup(os.close, out_read)
                # Standard output full and never read: the echo can never be written out.
                os.set_blocking(out_write, False)
                try:
                    while True:
                        os.write(out_write, b"." * 65536)
                except BlockingIOError:
                    pass
                os.set_blocking(out_write, True)
                try:
                    run = PipedRun(self, stdout=out_write)
                finally:
                    os.close(out_write)
                run.wait_until_started(self.log)
                run.write(b"pending echo\n")
                # The line came in a short read: before the next read it is written out, and
                # that write waits for ever.
                wait_until_blocked_on(run.proc, 1, "the write-out before the next read")
                run.proc.send_signal(first)
                wait_until_blocked_on(run.proc, 1, "the write-out after the first signal")
                run.proc.send_signal(second)
                _, err, code = run.finish()
                self.assertEqual((code, err), (-second, b""))
                log = self.read_log()
                self.assertIn(log, (b"", b"pending echo\r\n"), "never half a line")


class OneWriterTest(LinuxRunTest):
    LINES = [b"first run, line %02d" % i for i in range(20)]

    def test_a_second_writer_is_refused_before_reading_anything(self):
        first = PipedRun(self)
        first.write(console(*self.LINES[:10]))
        first.wait_until_waiting()
        # Its first block is out: the second run's truncation or writes would show.
        before = self.read_log()
        self.assertTrue(before and logged(*self.LINES).startswith(before), before)

        second_input = b"second run\n"
        read_end, write_end = os.pipe()
        os.write(write_end, second_input)
        os.close(write_end)
        try:
            # The same file by another name.
            second = self.run_kelvor([os.path.abspath(self.log)], stdin=read_end,
                                     preexec_fn=starting_state())
            self.assertEqual(drain(read_end), second_input, "the second run read its input")
        finally:
            os.close(read_end)
        self.assertEqual((second.out, second.err, second.code), (FAILURE_MESSAGE, b"", 1))
        # Read while the first run holds it (readers are never refused): as it was.
        self.assertEqual(second.log, before)

        first.write(console(*self.LINES[10:]))
        first.end_input()
        out, err, code = first.finish()
        self.assertEqual((out, err, code), (console(*self.LINES), b"", 0))
        self.assertEqual(self.read_log(), logged(*self.LINES))

        # Once the first run has ended, the log is free again.
        self.expect([], b"third\n", b"third\n", b"third\r\n")

    def test_devices_and_fifos_take_two_writers(self):
        fifo = self.path("shared.fifo")
        os.mkfifo(fifo)
        fifo_reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, fifo_reader)
        for target in ("/dev/null", fifo):
            with self.subTest(log=target):
                first = PipedRun(self, [target])
                first.write(console(*self.LINES))
                first.wait_until_waiting()  # with its log open

                second = self.run_kelvor([target], b"second run\n", preexec_fn=starting_state())
                self.assertEqual((second.out, second.err, second.code),
                                 (b"second run\n", b"", 0))

                first.end_input()
                out, err, code = first.finish()
                self.assertEqual((out, err, code), (console(*self.LINES), b"", 0))
        # Each run's writes of at most a block are whole in the FIFO.
        shared = drain(fifo_reader)
        self.assertEqual(shared.count(b"second run\r\n"), 1)
        self.assertEqual(shared.replace(b"second run\r\n", b""), logged(*self.LINES))


class FileSizeLimitTest(LinuxRunTest):
    def test_a_log_past_the_limit_fails_with_the_message(self):
        lines = [b"line %03d of the input, past the limit" % i for i in range(80)]
        result = self.run_kelvor([], console(*lines),
                                 preexec_fn=starting_state(file_size=1024))
        # The failure path, not a death by SIGXFSZ.
        self.assertEqual((result.code, result.err), (1, b""))
        self.assertTrue(result.out.endswith(FAILURE_MESSAGE), result.out[-80:])
        echoed = result.out[:-len(FAILURE_MESSAGE)]
        self.assertTrue(console(*lines).startswith(echoed) and
                        (echoed == b"" or echoed.endswith(b"\n")), "the echo is not whole lines")
        # Everything the limit let through, exactly.
        self.assertEqual(result.log, logged(*lines)[:1024])


if __name__ == "__main__":
    kelvor_cli.main()
