// The signal handler puts an empty file in the place of standard input. The read that is
// waiting comes back with EINTR and is made again on that file, and a read about to be made
// finds it too: either way the next read sees the end of the data, with no window in which
// the signal could be missed and no extra system call on the way of every read. The handler
// stays for every further signal: they end waits on pipes at the end, never the process.
#include "interrupts.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../platform.hpp"

namespace platform::posix {
namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool Caught[std::size(kInterruptSignals)] = {};
static_assert(std::atomic<int>::is_always_lock_free, "shared with the signal handler");
// The signal the process ends by: the first interrupt, or SIGPIPE for output lost.
std::atomic<int> FirstCause{0};
// Interrupts received and output lost, counted: past one, waits on pipes end.
std::atomic<int> Causes{0};
volatile sig_atomic_t Opening = 0;
// Standard input was open at start, so its number is never another file's. Without it there is
// nothing to end, and a file being opened may stand at that number for a moment.
bool InputOpen = false;
bool PipeSignalIgnored = false;
int OutputLostBy = 0;
bool LostOutputErrorTaken = false;

bool IsCaught(int signal) {
  for (std::size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    if (kInterruptSignals[i] == signal) return Caught[i];
  }
  return false;
}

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

// Safe in a signal handler: the process ends by the first cause, whatever comes after it.
void KeepFirstCause(int cause) {
  int none = 0;
  FirstCause.compare_exchange_strong(none, cause);
}

// Safe in a signal handler: only the first cause ends the input.
void Record(int cause) {
  KeepFirstCause(cause);
  if (Causes.fetch_add(1) == 0 && InputOpen) EndStandardInput();
}

void OnInterrupt(int signal) {
  const int saved_errno = errno;
  if (Opening) {
    // Nothing read yet: the signal, blocked while its handler runs, ends the process as soon
    // as the handler returns.
    RestoreDefault(signal);
    ::raise(signal);
  } else {
    Record(signal);
  }
  errno = saved_errno;
}

void IgnorePipeSignal() {
  struct sigaction previous {};
  if (::sigaction(SIGPIPE, nullptr, &previous) == 0) {
    PipeSignalIgnored = previous.sa_handler == SIG_IGN;
  }
  ::signal(SIGPIPE, SIG_IGN);
}

struct Kept {
  int fd;
  char* bytes;
  std::size_t size;
  std::size_t capacity;
};
// The outputs of a run: standard output, the log, standard error, and some to spare.
Kept Deferred[8];
std::size_t DeferredCount = 0;

Kept* Find(int fd) {
  Kept* const end = Deferred + DeferredCount;
  Kept* const found = std::find_if(Deferred, end, [fd](const Kept& k) { return k.fd == fd; });
  return found != end ? found : nullptr;
}

Kept* KeptFor(int fd) {
  if (Kept* const found = Find(fd)) return found;
  if (DeferredCount == std::size(Deferred)) return nullptr;
  Deferred[DeferredCount] = {fd, nullptr, 0, 0};
  return &Deferred[DeferredCount++];
}

// One write of at most PIPE_BUF bytes, which a pipe ready for writing takes without waiting.
// The interrupts are let through meanwhile, so that a write that waits after all (another
// writer filled the pipe) ends on the next one.
ssize_t WritePiece(int fd, const char* bytes, std::size_t size, const sigset_t& open_mask) {
  sigset_t held;
  ::sigprocmask(SIG_SETMASK, &open_mask, &held);
  const ssize_t n = ::write(fd, bytes, std::min<std::size_t>(size, PIPE_BUF));
  const int saved_errno = errno;
  ::sigprocmask(SIG_SETMASK, &held, nullptr);
  errno = saved_errno;
  return n;
}

// Waits for the output for as long as no further interrupt has come; after one, only what it
// takes at once. The interrupts are held back from the look at their count until the wait,
// which lets them in: one that comes in between still ends the wait.
void WriteUntilFurtherInterrupt(int fd, const char* next, std::size_t left) {
  sigset_t interrupts;
  sigset_t open_mask;
  sigemptyset(&interrupts);
  for (const int signal : kInterruptSignals) sigaddset(&interrupts, signal);
  ::sigprocmask(SIG_BLOCK, &interrupts, &open_mask);
  while (left > 0) {
    const timespec no_wait{};
    pollfd request{fd, POLLOUT, 0};
    const int ready = ::ppoll(&request, 1, Causes.load() > 1 ? &no_wait : nullptr, &open_mask);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = WritePiece(fd, next, left, open_mask);
    if (n > 0) {
      next += n;
      left -= static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The run has ended already: a failure here can only lose this output's rest.
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &open_mask, nullptr);
}

}  // namespace

void CatchInterrupts() {
  IgnorePipeSignal();
  InputOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // No SA_RESTART: a read or write that waits must come back and find the run ending.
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

bool Ending() {
  return Causes.load(std::memory_order_relaxed) != 0 || OutputLostBy != 0;
}

void BeginOpen() {
  Opening = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (Causes.load() != 0) {
    WriteOutDeferred();
    EndByInterrupt();
  }
}

void EndOpen() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Opening = 0;
}

bool LoseOutput(int signal) {
  if (OutputLostBy != 0) return true;
  if (signal == SIGPIPE) {
    OutputLostBy = signal;
    Record(signal);
    return true;
  }
  if (!IsCaught(signal)) return false;
  OutputLostBy = signal;
  HangUp();
  return true;
}

bool OutputLost() {
  return OutputLostBy != 0;
}

int32_t TakeLostOutputError() {
  if (OutputLostBy != SIGPIPE || !PipeSignalIgnored || LostOutputErrorTaken) return 0;
  LostOutputErrorTaken = true;
  return error::kNoData;
}

void HangUp() {
  if (IsCaught(SIGHUP)) KeepFirstCause(SIGHUP);
}

bool Defer(int fd, const char* bytes, std::size_t size) {
  Kept* const kept = KeptFor(fd);
  if (kept == nullptr) return false;
  if (kept->capacity - kept->size < size) {
    const std::size_t capacity = std::max(kept->size + size, 2 * kept->capacity);
    char* const grown = static_cast<char*>(std::realloc(kept->bytes, capacity));
    if (grown == nullptr) return false;
    kept->bytes = grown;
    kept->capacity = capacity;
  }
  std::memcpy(kept->bytes + kept->size, bytes, size);
  kept->size += size;
  return true;
}

bool Keeps(int fd) {
  return Find(fd) != nullptr;
}

void WriteOutDeferred() {
  for (std::size_t i = 0; i < DeferredCount; ++i) {
    Kept& kept = Deferred[i];
    if (!(kept.fd == STDOUT_FILENO && OutputLost())) {
      WriteUntilFurtherInterrupt(kept.fd, kept.bytes, kept.size);
    }
    std::free(kept.bytes);
  }
  DeferredCount = 0;
}

void EndByInterrupt() {
  const int signal = FirstCause.load();
  if (signal == 0 || (signal == SIGPIPE && PipeSignalIgnored)) return;
  RestoreDefault(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

}  // namespace platform::posix
