// Handles are file descriptors. Every call is retried on EINTR, and a descriptor left
// non-blocking by another program is waited on rather than failed: a filter must not break
// because of how its pipe was set up. Once the run is ending (an interrupt, standard output's
// reader gone), nothing more is read, regular files are written at once and other outputs
// keep their bytes for the end of the process (interrupts.hpp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../platform.hpp"
#include "errors.hpp"
#include "interrupts.hpp"

namespace platform {
namespace {

template <typename Call>
auto RetryOnEintr(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// After a failed read or write: true when the call should be made again, at once for
// EINTR, once `fd` is ready for `events` for EAGAIN.
bool ShouldRetry(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd request{fd, events, 0};
  // An interrupt ends the wait: the call made again finds the run ending.
  return ::poll(&request, 1, -1) >= 0 || errno == EINTR;
}

// A file we open must never take the number of a closed standard handle. -1 with errno set
// when no other number can be had.
int MoveAboveStandardHandles(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return -1;  // the descriptor stays: the caller closes it
  ::close(fd);
  return moved;
}

// A read whose first call failed, made again for as long as the failure asks for it; -1 with
// errno set when it gives up.
[[gnu::noinline]] ssize_t ReadAgain(int fd, void* buffer, uint32_t size) {
  while (ShouldRetry(fd, POLLIN)) {
    if (fd == STDIN_FILENO && posix::Ending()) return 0;
    if (const ssize_t n = ::read(fd, buffer, size); n >= 0) return n;
  }
  return -1;
}

bool IsRegularFile(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// A terminal whose other side is gone answers EIO and shows POLLHUP.
bool HungUp(int fd, int errnum) {
  pollfd request{fd, 0, 0};
  return errnum == EIO && ::poll(&request, 1, 0) == 1 && (request.revents & POLLHUP) != 0;
}

// A read failed: after an interrupt, or from a terminal that hung up, whatever it answered is
// the end of the data.
[[gnu::noinline]] int32_t FailedRead(int fd) {
  const int errnum = errno;
  if (posix::Ending()) return 0;
  if (HungUp(fd, errnum)) {
    posix::HangUp();
    return 0;
  }
  return posix::TranslateErrno(errnum);
}

// A write failed: standard output's reader gone is the end of the run, not a failure, and the
// bytes are dropped.
int32_t FailedWrite(int fd) {
  const int errnum = errno;
  if (fd == STDOUT_FILENO) {
    if (errnum == EPIPE && posix::LoseOutput(SIGPIPE)) return 0;
    if (HungUp(fd, errnum) && posix::LoseOutput(SIGHUP)) return 0;
  }
  return posix::TranslateErrno(errnum);
}

int32_t WriteWhileEnding(int fd, const char* next, uint32_t size);

// The end of a write whose first call was cut short or failed with `first`.
[[gnu::noinline]] int32_t WriteRest(int fd, const char* next, uint32_t size, ssize_t first) {
  for (ssize_t n = first;; n = ::write(fd, next, size)) {
    if (n < 0 && !ShouldRetry(fd, POLLOUT)) return FailedWrite(fd);
    // Nothing taken and no error given: asking again could go on for ever.
    if (n == 0) return error::kDiskFull;
    if (n > 0) {
      next += n;
      size -= static_cast<uint32_t>(n);
      if (size == 0) return 0;
    }
    // An interrupt came while the output waited: the rest goes the way of the end.
    if (posix::Ending() && !IsRegularFile(fd)) return WriteWhileEnding(fd, next, size);
  }
}

// Regular files take their bytes at once, whatever further signals come; what goes to other
// outputs waits for the end of the process, so that it cannot hold the log back.
[[gnu::noinline]] int32_t WriteWhileEnding(int fd, const char* next, uint32_t size) {
  if (fd == STDOUT_FILENO && posix::OutputLost()) return 0;
  if (!IsRegularFile(fd) && posix::Defer(fd, next, size)) return 0;
  return WriteRest(fd, next, size, ::write(fd, next, size));
}

// A log that is the very file of a standard handle would be read while written, or written
// twice over.
bool IsAStandardFile(const struct stat& file) {
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat status;
    if (::fstat(standard, &status) == 0 && status.st_dev == file.st_dev &&
        status.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

// One writer at a time, as Windows' share mode allows: a lock on the open file, taken before
// the file is truncated, so that a refused run leaves the other's file as it is. Readers take
// no lock and are never refused. Devices and pipes are neither locked (two runs may both write
// into /dev/null) nor truncated; a file system without locks leaves the file unlocked. The
// file of a standard handle is refused before it is touched.
int32_t TakeForWriting(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return posix::ErrorFromErrno();
  if (!S_ISREG(status.st_mode)) return 0;
  if (IsAStandardFile(status)) return error::kSameFileAsStandardStream;
  if (RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
    return error::kSharingViolation;
  }
  if (RetryOnEintr([&] { return ::ftruncate(fd, 0); }) != 0) return posix::ErrorFromErrno();
  return 0;
}

// An open that waits (a FIFO without a reader) ends with the process on an interrupt.
int OpenForWriting(const char* name) {
  posix::BeginOpen();
  const int opened =
      RetryOnEintr([&] { return ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666); });
  posix::EndOpen();
  return opened;
}

}  // namespace

int32_t GetStdHandle(StdHandle which, Handle& handle) {
  handle = which == StdHandle::Input    ? STDIN_FILENO
           : which == StdHandle::Output ? STDOUT_FILENO
                                        : STDERR_FILENO;
  return 0;
}

int32_t CreateForWriting(const char* name, Handle& handle) {
  handle = kInvalidHandle;
  const int opened = OpenForWriting(name);
  if (opened < 0) return posix::ErrorFromErrno(posix::Operation::CreateFile);
  const int fd = MoveAboveStandardHandles(opened);
  int32_t code = fd < 0 ? posix::ErrorFromErrno() : TakeForWriting(fd);
  if (code != 0) {
    ::close(fd < 0 ? opened : fd);
    return code;
  }
  handle = fd;
  return 0;
}

uint32_t StreamBufferSize() {
  return kLargestStreamBuffer;
}

bool OutputKeepsPace() {
  return true;
}

// Only a terminal shows lines as they come: /dev/null and other devices take whole blocks.
HandleKind KindOf(Handle handle) {
  const int fd = static_cast<int>(handle);
  struct stat status;
  if (::fstat(fd, &status) != 0) return HandleKind::Unknown;
  return S_ISCHR(status.st_mode) && ::isatty(fd) ? HandleKind::Char : HandleKind::Other;
}

// The first call is made straight: retries are for the rare calls that need them.
int32_t ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t& got) {
  const int fd = static_cast<int>(handle);
  got = 0;
  if (fd == STDIN_FILENO && posix::Ending()) [[unlikely]]
    return 0;
  ssize_t n = ::read(fd, buffer, size);
  if (n < 0) [[unlikely]]
    n = ReadAgain(fd, buffer, size);
  if (n < 0) [[unlikely]]
    return FailedRead(fd);
  got = static_cast<uint32_t>(n);
  return 0;
}

int32_t WriteFile(Handle handle, const void* buffer, uint32_t size) {
  const int fd = static_cast<int>(handle);
  if (size == 0) return 0;
  if (posix::Ending()) [[unlikely]]
    return WriteWhileEnding(fd, static_cast<const char*>(buffer), size);
  const ssize_t n = ::write(fd, buffer, size);
  if (n == static_cast<ssize_t>(size)) [[likely]]
    return 0;
  return WriteRest(fd, static_cast<const char*>(buffer), size, n);
}

int32_t CloseHandle(Handle handle) {
  // Bytes kept for the end of the process still need the descriptor: it is closed there.
  if (posix::Ending() && posix::Keeps(static_cast<int>(handle))) return 0;
  // Linux releases the descriptor even when close reports EINTR: retrying could close
  // another file, so EINTR counts as done.
  if (::close(static_cast<int>(handle)) == 0 || errno == EINTR) return 0;
  return posix::ErrorFromErrno();
}

}  // namespace platform
