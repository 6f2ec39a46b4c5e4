"""How a run ends on Linux when it is interrupted, loses its reader, shares its log or meets
the file-size limit.

- SIGINT, SIGTERM and SIGHUP end the input where it stands: every byte already read is echoed
  and logged (a last line without its line end still a line), both streams are written out and
  closed, and the process then ends by that same signal. Regular files get their bytes first,
  whatever further signals come; pipes, terminals and FIFOs last, where a further signal ends
  the wait on one that does not take them. A signal while the log, a FIFO, is being opened ends
  the process at once. A terminal that hangs up is SIGHUP. A signal ignored when the program
  started stays ignored.
- Standard output's reader gone (a closed pipe) ends the run the same way, by SIGPIPE and
  without a word; with SIGPIPE ignored from the start, as a failure.
- One writer per log: a second run given a log that another run is writing fails before it
  reads anything and leaves that log alone; devices and FIFOs are shared freely. A log that is
  the file of standard input, output or error is refused and left as it is.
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
import shutil
import signal
import subprocess
import termios
import threading
import time
import unittest

import kelvor_cli
from kelvor_cli import DEFAULT_LOG, KelvorTest, console, failed, logged

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
RUNS = int(os.environ.get("KELVOR_INTERRUPT_RUNS", "400"))
# Generous: only a run that hangs comes near it.
DEADLINE = 30.0
FILE_SIZE_EXCEEDED = "limite de taille de fichier dépassée"
SAME_FILE = "même fichier qu'un flux standard"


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


def read_to_end(fd):
    """Everything a pipe or FIFO gives until its last writer is gone."""
    data = bytearray()
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            break
        piece = os.read(fd, 65536)
        if not piece:
            return bytes(data)
        data += piece
    raise AssertionError("the writer has not gone within %d s" % DEADLINE)


def fill(fd):
    """Writes into a pipe or FIFO until it is full; the bytes it now holds."""
    os.set_blocking(fd, False)
    held = 0
    try:
        while True:
            held += os.write(fd, b"." * 65536)
    except BlockingIOError:
        pass
    os.set_blocking(fd, True)
    return held


def sleeping(proc):
    """True while the process waits for something (state S); false once it has ended."""
    try:
        with open("/proc/%d/stat" % proc.pid) as f:
            return f.read().rpartition(")")[2].split()[0] == "S"
    except FileNotFoundError:
        return False


def fd_of(proc, path):
    """The number of the descriptor by which the process holds `path`, None if it holds none."""
    folder = "/proc/%d/fd" % proc.pid
    for name in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, name)) == path:
                return int(name)
        except FileNotFoundError:
            pass
    return None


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

    def __init__(self, test, args=(), stdout=subprocess.PIPE, preexec_fn=None, given=b""):
        """`given`, at most what the pipe holds, is there before the program starts, so that
        its first read takes it whole."""
        self.test = test
        self.read_end, self.write_end = os.pipe()
        test.addCleanup(self.close)
        self.write(given)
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

    def __init__(self, test, preexec_fn, controlling=False):
        """`controlling`: the terminal is the program's controlling terminal, of which it leads
        the session, so that the system sends it SIGHUP when the terminal hangs up."""
        self.test = test
        self.master, slave = os.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.end_of_file = attributes[6][termios.VEOF]
        def prepare():
            preexec_fn()
            if controlling:
                os.setsid()
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        try:
            self.proc = subprocess.Popen(
                [kelvor_cli.PROGRAM], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                cwd=test.dir, env=test.env, preexec_fn=prepare)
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

    def hang_up(self):
        """Closes the master side, as when a terminal window is closed: the run's error output
        and exit code."""
        os.close(self.master)
        self.master = None
        try:
            _, err = self.proc.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.test.fail("the run has not ended within %d s" % DEADLINE)
        return err, self.proc.returncode

    def close(self):
        end(self.proc)
        if self.master is not None:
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
        self.assertEqual((out, err, code),
                         (*failed(b"abc\ndefghij\n", "kelVOR.txt: " + FILE_SIZE_EXCEEDED), 1))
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

    def test_a_terminal_that_hangs_up_is_sighup(self):
        # (controlling terminal, SIGHUP ignored, exit code): the system sends SIGHUP to the
        # leader of the terminal's session; any other run sees only the read fail (EIO).
        for controlling, ignored, code in [(True, False, -signal.SIGHUP),
                                           (False, False, -signal.SIGHUP),
                                           (True, True, 0)]:
            with self.subTest(controlling=controlling, ignored=ignored):
                self.remove_log()
                ignore = (signal.SIGHUP,) if ignored else ()
                run = TerminalRun(self, starting_state(ignored=ignore), controlling)
                run.type_line(b"first line")
                run.type_line(b"second")
                err, returned = run.hang_up()
                self.assertEqual((returned, err), (code, b""))
                self.assertEqual(self.read_log(), b"first line\r\nsecond\r\n")

    def test_a_signal_ends_the_opening_of_a_fifo_log(self):
        fifo = self.path("log.fifo")
        os.mkfifo(fifo)
        given = b"never read\n"
        for number in SIGNALS:
            with self.subTest(signal=number.name):
                run = PipedRun(self, [fifo], given=given)
                # Nothing read before the log is open: the only wait is the FIFO's reader.
                wait_for(lambda: sleeping(run.proc) or run.proc.poll() is not None,
                         "the program waiting to open its log")
                sent = time.monotonic()
                run.proc.send_signal(number)
                out, err, code = run.finish()
                self.assertEqual((code, out, err), (-number, b"", b""))
                self.assertLess(time.monotonic() - sent, 1.0)
                self.assertEqual(queued(run.read_end), len(given), "input was read")

    def test_two_close_signals_leave_whole_lines(self):
        if shutil.which("timeout") is None or shutil.which("yes") is None:
            self.skipTest("timeout and yes are needed")
        # timeout sends SIGTERM to the program and then to its process group, microseconds
        # apart: the second one comes during the write-out after the first. Ten runs at a time.
        for batch in range(10):
            runs = []
            for i in range(batch * 10, batch * 10 + 10):
                folder = self.path("run%03d" % i)
                os.mkdir(folder)
                runs.append((i, folder, subprocess.Popen(
                    ["sh", "-c", 'yes | timeout --preserve-status 0.5 "$0" t.log',
                     kelvor_cli.PROGRAM],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=folder, env=self.env,
                    preexec_fn=starting_state())))
            for i, folder, proc in runs:
                _, err = proc.communicate(timeout=DEADLINE)
                with open(os.path.join(folder, "t.log"), "rb") as f:
                    log = f.read()
                # timeout ends with the status of a run ended by SIGTERM.
                self.assertEqual((proc.returncode, err), (128 + signal.SIGTERM, b""),
                                 "run %d" % i)
                self.assertTrue(log and log == b"y\r\n" * (len(log) // 3),
                                "run %d: %r" % (i, log[-20:]))

    # Lines that make the first read, under 64 KiB, the last without its line end: the log,
    # longer by its CRs, fills its 64 KiB block within that read, the echo does not.
    STALLED_INPUT = b"".join(b"line %05d\n" % i for i in range(5900)) + b"cut"

    def taken_lines(self, run):
        """The lines of the input the program took, once it reads no more."""
        return lines_of(self.STALLED_INPUT[:len(self.STALLED_INPUT) - queued(run.read_end)])

    def test_a_stalled_echo_costs_the_log_nothing(self):
        # (first signal, second signal or None: the echo's reader wakes up instead)
        for first, second in [(signal.SIGINT, None), (signal.SIGTERM, signal.SIGHUP),
                              (signal.SIGHUP, signal.SIGINT), (signal.SIGTERM, signal.SIGTERM)]:
            with self.subTest(first=first.name, second=second and second.name):
                self.remove_log()
                out_read, out_write = os.pipe()
                self.addCleanup(os.close, out_read)
                # Standard output full and not read: the echo waits.
                held = fill(out_write)
                try:
                    run = PipedRun(self, stdout=out_write, given=self.STALLED_INPUT)
                finally:
                    os.close(out_write)
                wait_until_blocked_on(run.proc, 1, "the write-out of the echo")
                run.proc.send_signal(first)
                lines = self.taken_lines(run)
                # The log first, whole, while the echo still waits for its reader.
                wait_for(lambda: self.read_log() == logged(*lines) and sleeping(run.proc),
                         "the log whole, the echo waiting")
                if second:
                    run.proc.send_signal(second)
                    echo = None
                else:
                    echo = read_to_end(out_read)[held:]
                _, err, code = run.finish()
                self.assertEqual((code, err), (-first, b""))
                self.assertEqual(self.read_log(), logged(*lines))
                if echo is not None:
                    self.assertEqual(echo, console(*lines))

    def test_a_stalled_log_costs_the_echo_nothing(self):
        for first, second in [(signal.SIGTERM, None), (signal.SIGINT, signal.SIGTERM)]:
            with self.subTest(first=first.name, second=second and second.name):
                fifo = self.path("%s.fifo" % first.name)
                os.mkfifo(fifo)
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                self.addCleanup(os.close, reader)
                writer = os.open(fifo, os.O_WRONLY)
                held = fill(writer)
                os.close(writer)
                echo_name = self.path("echo.txt")
                with open(echo_name, "wb") as echo_file:
                    run = PipedRun(self, [fifo], stdout=echo_file, given=self.STALLED_INPUT)
                wait_for(lambda: fd_of(run.proc, fifo) is not None, "the log open")
                wait_until_blocked_on(run.proc, fd_of(run.proc, fifo), "the write of the log")
                run.proc.send_signal(first)
                lines = self.taken_lines(run)

                def echoed():
                    with open(echo_name, "rb") as f:
                        return f.read()
                wait_for(lambda: echoed() == console(*lines) and sleeping(run.proc),
                         "the echo whole, the log waiting")
                if second:
                    run.proc.send_signal(second)
                    log = None
                else:
                    log = read_to_end(reader)[held:]
                _, err, code = run.finish()
                self.assertEqual((code, err), (-first, b""))
                self.assertEqual(echoed(), console(*lines))
                if log is not None:
                    self.assertEqual(log, logged(*lines))


class ReaderGoneTest(LinuxRunTest):
    """`seq 100000 | kelvor x.log | head -1`, with a file in place of seq: its offset tells
    exactly what the program read."""

    INPUT = b"".join(b"%d\n" % i for i in range(1, 100001))

    def run_into_head(self, preexec_fn):
        with open(self.path("in"), "wb") as f:
            f.write(self.INPUT)
        given = os.open(self.path("in"), os.O_RDONLY)
        self.addCleanup(os.close, given)
        head = subprocess.Popen(["head", "-1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            proc = subprocess.Popen([kelvor_cli.PROGRAM, "x.log"], stdin=given, stdout=head.stdin,
                                    stderr=subprocess.PIPE, cwd=self.dir, env=self.env,
                                    preexec_fn=preexec_fn)
        finally:
            head.stdin.close()
        echoed = head.stdout.read()
        head.stdout.close()
        head.wait(timeout=DEADLINE)
        _, err = proc.communicate(timeout=DEADLINE)
        return proc.returncode, err, echoed, os.lseek(given, 0, os.SEEK_CUR)

    def check_log(self, echoed, taken):
        """Every line read, as whole lines, the echoed ones among them."""
        self.assertLess(taken, len(self.INPUT), "the whole input was read")
        log = self.read_log("x.log")
        self.assertEqual(log, logged(*lines_of(self.INPUT[:taken])))
        self.assertTrue(log.startswith(logged(*lines_of(echoed))))

    def test_the_run_ends_by_sigpipe_with_every_line_read_logged(self):
        code, err, echoed, taken = self.run_into_head(starting_state())
        self.assertEqual((code, err, echoed), (-signal.SIGPIPE, b"", b"1\n"))
        self.check_log(echoed, taken)

    def test_with_sigpipe_ignored_the_run_fails_with_every_line_read_logged(self):
        def prepare():
            starting_state()()
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        code, err, echoed, taken = self.run_into_head(prepare)
        self.assertEqual((code, err, echoed),
                         (1, failed(b"", "sortie standard: tube fermé")[1], b"1\n"))
        self.check_log(echoed, taken)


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
        self.assertEqual((second.out, second.err, second.code),
                         (*failed(b"", os.path.abspath(self.log) + ": déjà ouvert par un autre "
                                  "programme"), 1))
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


class SameFileTest(LinuxRunTest):
    CONTENT = b"the file as it was\n"

    def test_a_log_that_is_a_standard_stream_file_is_refused_untouched(self):
        original = self.path("f")
        # (case, arguments, the standard stream that is the file)
        cases = [
            ("input", ["f"], "stdin"),
            ("output", ["f"], "stdout"),
            ("silent output", ["/S", "f"], "stdout"),
            ("error", ["f"], "stderr"),
            ("hard link to the input", ["hard"], "stdin"),
            ("symbolic link to the input", ["soft"], "stdin"),
        ]
        for what, args, stream in cases:
            with self.subTest(what):
                for name in ("f", "hard", "soft"):
                    if os.path.lexists(self.path(name)):
                        os.remove(self.path(name))
                with open(original, "wb") as f:
                    f.write(self.CONTENT)
                os.link(original, self.path("hard"))
                os.symlink("f", self.path("soft"))
                # Opened without truncation, error output for appending: whatever the program
                # did to the file would show.
                flags = {"stdin": os.O_RDONLY, "stdout": os.O_WRONLY,
                         "stderr": os.O_WRONLY | os.O_APPEND}[stream]
                fd = os.open(original, flags)
                self.addCleanup(os.close, fd)
                streams = {"stdin": subprocess.PIPE, "stdout": subprocess.PIPE,
                           "stderr": subprocess.PIPE, stream: fd}
                proc = subprocess.run([kelvor_cli.PROGRAM, *args], **streams, cwd=self.dir,
                                      env=self.env, preexec_fn=starting_state(),
                                      timeout=DEADLINE)
                self.assertEqual(proc.returncode, 1)
                with open(original, "rb") as f:
                    content = f.read()
                report = failed(b"", args[-1] + ": " + SAME_FILE)
                if stream == "stderr":
                    # The failure's report follows the file's own bytes.
                    self.assertEqual(content, self.CONTENT + report[1])
                else:
                    self.assertEqual(content, self.CONTENT)
                    self.assertEqual((proc.stdout or b"", proc.stderr), report)
                if stream == "stdin":
                    self.assertEqual(os.lseek(fd, 0, os.SEEK_CUR), 0, "input was read")

    def test_devices_are_never_the_same_file(self):
        with open(os.devnull, "wb") as null:
            result = self.run_kelvor([os.devnull], b"line\n", stdout=null,
                                     preexec_fn=starting_state())
        self.assertEqual((result.code, result.err), (0, b""))


class FileSizeLimitTest(LinuxRunTest):
    def test_a_log_past_the_limit_fails_with_the_message(self):
        lines = [b"line %03d of the input, past the limit" % i for i in range(80)]
        result = self.run_kelvor([], console(*lines),
                                 preexec_fn=starting_state(file_size=1024))
        # The failure path, not a death by SIGXFSZ.
        echoed = result.out
        self.assertEqual((result.out, result.err, result.code),
                         (*failed(echoed, "kelVOR.txt: " + FILE_SIZE_EXCEEDED), 1))
        self.assertTrue(console(*lines).startswith(echoed) and
                        (echoed == b"" or echoed.endswith(b"\n")), "the echo is not whole lines")
        # Everything the limit let through, exactly.
        self.assertEqual(result.log, logged(*lines)[:1024])


if __name__ == "__main__":
    kelvor_cli.main()
