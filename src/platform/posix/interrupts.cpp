// The signal handler puts an empty file in the place of standard input. The read that is
// waiting comes back with EINTR and is made again on that file, and a read about to be made
// finds it too: either way the next read sees the end of the data, with no window in which
// the signal could be missed and no extra system call on the way of every read.
#include "interrupts.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace platform::posix {
namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool Caught[std::size(kInterruptSignals)] = {};
volatile sig_atomic_t Received = 0;
// Standard input was open at start, so its number is never another file's. Without it there is
// nothing to end, and a file being opened may stand at that number for a moment.
bool InputOpen = false;

// Safe in a signal handler.
void RestoreDefault(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
}

// Only calls that are safe in a signal handler.
void EndStandardInput() {
  int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty < 0) {
    // No /dev/null (a bare chroot): a pipe whose writer is gone reads as empty as well.
    int ends[2];
    if (::pipe(ends) != 0) return;
    ::close(ends[1]);
    empty = ends[0];
  }
  if (empty == STDIN_FILENO) return;
  ::dup2(empty, STDIN_FILENO);
  ::close(empty);
}

void OnInterrupt(int signal) {
  const int saved_errno = errno;
  Received = signal;
  if (InputOpen) EndStandardInput();
  // A second interrupt ends the process at once.
  for (std::size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    if (Caught[i]) RestoreDefault(kInterruptSignals[i]);
  }
  errno = saved_errno;
}

}  // namespace

void CatchInterrupts() {
  InputOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // No SA_RESTART: a read that waits must come back and find the empty input.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (const int signal : kInterruptSignals) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    struct sigaction previous {};
    if (::sigaction(kInterruptSignals[i], nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    Caught[i] = ::sigaction(kInterruptSignals[i], &action, nullptr) == 0;
  }
}

void EndByInterrupt() {
  const int signal = Received;
  if (signal == 0) return;
  RestoreDefault(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

}  // namespace platform::posix
