// Handles are file descriptors. Every call is retried on EINTR, and a descriptor left
// non-blocking by another program is waited on rather than failed: a filter must not break
// because of how its pipe was set up.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../platform.hpp"
#include "errors.hpp"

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
  return RetryOnEintr([&] { return ::poll(&request, 1, -1); }) >= 0;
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
    if (const ssize_t n = ::read(fd, buffer, size); n >= 0) return n;
  }
  return -1;
}

// The end of a write whose first call was cut short or failed with `first`.
[[gnu::noinline]] int32_t WriteRest(int fd, const char* next, uint32_t size, ssize_t first) {
  for (ssize_t n = first;; n = ::write(fd, next, size)) {
    if (n < 0) {
      if (ShouldRetry(fd, POLLOUT)) continue;
      return posix::ErrorFromErrno();
    }
    // Nothing taken and no error given: asking again could go on for ever.
    if (n == 0) return error::kDiskFull;
    next += n;
    size -= static_cast<uint32_t>(n);
    if (size == 0) return 0;
  }
}

// One writer at a time, as Windows' share mode allows: a lock on the open file, taken before
// the file is truncated, so that a refused run leaves the other's file as it is. Readers take
// no lock and are never refused. Devices and pipes are neither locked (two runs may both write
// into /dev/null) nor truncated; a file system without locks leaves the file unlocked.
int32_t TakeForWriting(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  if (RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
    return error::kSharingViolation;
  }
  if (RetryOnEintr([&] { return ::ftruncate(fd, 0); }) != 0) return posix::ErrorFromErrno();
  return 0;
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
  const int opened =
      RetryOnEintr([&] { return ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666); });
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
  ssize_t n = ::read(fd, buffer, size);
  if (n < 0) [[unlikely]]
    n = ReadAgain(fd, buffer, size);
  got = n >= 0 ? static_cast<uint32_t>(n) : 0;
  return n >= 0 ? 0 : posix::ErrorFromErrno();
}

int32_t WriteFile(Handle handle, const void* buffer, uint32_t size) {
  const int fd = static_cast<int>(handle);
  if (size == 0) return 0;
  const ssize_t n = ::write(fd, buffer, size);
  if (n == static_cast<ssize_t>(size)) [[likely]]
    return 0;
  return WriteRest(fd, static_cast<const char*>(buffer), size, n);
}

int32_t CloseHandle(Handle handle) {
  // Linux releases the descriptor even when close reports EINTR: retrying could close
  // another file, so EINTR counts as done.
  if (::close(static_cast<int>(handle)) == 0 || errno == EINTR) return 0;
  return posix::ErrorFromErrno();
}

}  // namespace platform
