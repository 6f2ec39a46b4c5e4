// The Linux back end against the real kernel: files, pipes, errors and conventions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/platform.hpp"
#include "platform/posix/errors.hpp"

namespace platform {
namespace {

// Each row pairs an errno with the number the messages expect. EXDEV, ENOMEM and 0 all expect 31,
// so unrelated errnos, and no error at all, share one code.
TEST(ErrnoTranslation, GivesTheWindowsNumbersTheMessagesKnow) {
  const struct {
    int errnum;
    int32_t code;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4},         {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},
      {EISDIR, 336}, {EBADF, 6},    {EROFS, 19},         {ETXTBSY, 32}, {EBUSY, 32},  {EINVAL, 87},
      {ENOSPC, 112}, {EDQUOT, 112}, {ENAMETOOLONG, 206}, {EFBIG, 223},  {EPIPE, 232}, {EIO, 1117},
      {ELOOP, 1921}, {EXDEV, 31},   {ENOMEM, 31},        {0, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(posix::TranslateErrno(c.errnum), c.code) << c.errnum;
  // The operation changes only some translations: ENOENT while creating a file expects 3 rather
  // than the 2 above, while EACCES keeps 5.
  EXPECT_EQ(posix::TranslateErrno(ENOENT, posix::Operation::CreateFile), 3);
  EXPECT_EQ(posix::TranslateErrno(EACCES, posix::Operation::CreateFile), 5);
}

// What Linux users expect of a console program: LF lines, absolute paths that begin with the
// switch prefix, and the two long options every program answers.
TEST(Conventions, LfLinesAbsolutePathsAndTheTwoLongOptions) {
  EXPECT_FALSE(ConsoleLinesEndInCrLf());
  const struct {
    std::string_view argument;
    bool path;
  } paths[] = {
      {"/var/tmp/x.log", true},
      {"//x", true},
      {"/S/", true},
      {"//", true},
      {"/", false},
      {"/S", false},
      {"/s", false},
      {"/?", false},
      {"/x", false},
      {"/SS", false},
      {"/silent", false},
      {"/help", false},
      {"", false},
      {"x/y", false},
      {"a.txt", false},
      {"-S", false},
      {"S/", false},
      {"./x", false},
  };
  // The rows keep one rule: an argument is a path only if it starts with '/' and holds another '/'
  // after it. A lone switch such as /S, /? or /silent never counts, and neither does a relative
  // name.
  for (const auto& c : paths) EXPECT_EQ(IsPathArgument(c.argument), c.path) << c.argument;

  const struct {
    std::string_view argument;
    LongOption option;
  } options[] = {
      {"--help", LongOption::Help},  {"--version", LongOption::Version},
      {"--HELP", LongOption::None},  {"--Version", LongOption::None},
      {"-h", LongOption::None},      {"--help=x", LongOption::None},
      {"--help ", LongOption::None}, {"--", LongOption::None},
      {"/?", LongOption::None},      {"--versio", LongOption::None},
      {"", LongOption::None},
  };
  // Matching is exact and case-sensitive: no prefix, suffix, trailing space or '=value' form is
  // accepted, and "--" alone is no option.
  for (const auto& c : options) {
    EXPECT_EQ(LongOptionOf(c.argument), c.option) << c.argument;
  }
}

// Gives each test a fresh directory of its own under /tmp and removes it, with everything in it,
// afterwards.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/kelvor-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The error_code overload reports failures instead of throwing, and a failed clean-up is
    // ignored rather than failing the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

using CreateForWritingTest = TempDir;

TEST_F(CreateForWritingTest, CreatesTruncatesAndHidesFromChildren) {
  const std::string name = dir_ + "/log.txt";
  Handle handle = kInvalidHandle;
  // The first call creates the file and puts 6 bytes in it, so the second call can be checked for
  // truncation.
  ASSERT_EQ(CreateForWriting(name.c_str(), handle), 0);
  ASSERT_EQ(WriteFile(handle, "abcdef", 6), 0);
  ASSERT_EQ(CloseHandle(handle), 0);

  // The mask is changed only around the second call and put back at once, so later tests see the
  // process's own mask.
  const mode_t mask = umask(022);
  const int32_t code = CreateForWriting(name.c_str(), handle);
  umask(mask);
  ASSERT_EQ(code, 0);
  // FD_CLOEXEC keeps the log's descriptor from passing into an exec'd child.
  EXPECT_NE(fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC, 0);
  struct stat status;
  ASSERT_EQ(fstat(static_cast<int>(handle), &status), 0);
  // Size 0 shows that reopening cut away the six bytes written before.
  EXPECT_EQ(status.st_size, 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(KindOf(handle), HandleKind::Other);
  EXPECT_EQ(CloseHandle(handle), 0);
}

// open hands out the lowest free descriptor, so with 0, 1 or 2 closed a plain open would take that
// number and turn the log into a standard stream.
TEST_F(CreateForWritingTest, NeverTakesTheNumberOfAClosedStandardHandle) {
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const int saved = dup(standard);
    ASSERT_GE(saved, 0);
    close(standard);
    Handle handle = kInvalidHandle;
    EXPECT_EQ(CreateForWriting((dir_ + "/log.txt").c_str(), handle), 0);
    const bool still_closed = fcntl(standard, F_GETFD) == -1;
    // The standard descriptor is restored before the expectations report, since gtest prints its
    // failures on the standard streams.
    dup2(saved, standard);
    close(saved);
    EXPECT_GT(handle, 2) << standard;
    EXPECT_TRUE(still_closed) << standard;
    CloseHandle(handle);
  }
}

// The lock of one writer at a time (the contract test) is for files only: two runs may both
// write into a device.
TEST_F(CreateForWritingTest, DevicesTakeAnyNumberOfWriters) {
  // Both opens of /dev/null must succeed, so the one-writer lock is not taken on devices.
  Handle first = kInvalidHandle;
  Handle second = kInvalidHandle;
  EXPECT_EQ(CreateForWriting("/dev/null", first), 0);
  EXPECT_EQ(CreateForWriting("/dev/null", second), 0);
  EXPECT_EQ(CloseHandle(first), 0);
  EXPECT_EQ(CloseHandle(second), 0);
}

TEST_F(CreateForWritingTest, RefusalsCarryWindowsNumbers) {
  // The 300-byte name is a single component, longer than common Linux file systems allow for one
  // name.
  const struct {
    std::string name;
    int32_t code;
  } cases[] = {
      {dir_ + "/missing/log.txt", error::kPathNotFound},
      {dir_, error::kDirectoryNotSupported},
      {"", error::kPathNotFound},
      {dir_ + "/" + std::string(300, 'n'), error::kFilenameTooLong},
  };
  for (const auto& c : cases) {
    // Starting at 0 rather than kInvalidHandle proves that the call itself sets kInvalidHandle on
    // refusal.
    Handle handle = 0;
    EXPECT_EQ(CreateForWriting(c.name.c_str(), handle), c.code) << c.name;
    EXPECT_EQ(handle, kInvalidHandle) << c.name;
  }
}

// A log that is the file of a standard handle would be read while written: refused before it
// is truncated, by any name. Devices are never the same file.
TEST_F(CreateForWritingTest, TheFileOfAStandardHandleIsRefusedUntouched) {
  // The file holds "kept" and stays open as standard input. It is then asked for by its own name
  // and through a symlink.
  const std::string name = dir_ + "/input.txt";
  // The temporary ofstream closes at the end of this statement, so the text is on disk before
  // anything opens the file.
  std::ofstream(name) << "kept";
  const std::string link = dir_ + "/link.txt";
  ASSERT_EQ(symlink(name.c_str(), link.c_str()), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int file = open(name.c_str(), O_RDONLY);
  ASSERT_EQ(dup2(file, STDIN_FILENO), STDIN_FILENO);
  // Standard input keeps its own reference to the open file, so the original descriptor can go.
  close(file);
  for (const std::string& given : {name, link}) {
    Handle handle = 0;
    EXPECT_EQ(CreateForWriting(given.c_str(), handle), error::kSameFileAsStandardStream) << given;
    EXPECT_EQ(handle, kInvalidHandle);
  }
  Handle device = kInvalidHandle;
  EXPECT_EQ(CreateForWriting("/dev/null", device), 0);
  CloseHandle(device);
  dup2(saved, STDIN_FILENO);
  close(saved);
  // Reading the text back unchanged shows that the refusal came before any truncation.
  std::ifstream kept(name);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// Only a terminal is written out line by line; /dev/null is a device like a file here.
TEST(HandleKinds, TerminalsDevicesPipesAndClosedHandles) {
  // grantpt and unlockpt must succeed before the follower side named by ptsname can be opened.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int follower = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(follower, 0);
  EXPECT_EQ(KindOf(follower), HandleKind::Char);
  close(follower);
  close(terminal);
  const int null_fd = open("/dev/null", O_WRONLY);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(KindOf(null_fd), HandleKind::Other);
  EXPECT_EQ(KindOf(fds[0]), HandleKind::Other);
  close(null_fd);
  // Once closed, the number names nothing, so it reports Unknown.
  EXPECT_EQ(KindOf(null_fd), HandleKind::Unknown);
  close(fds[0]);
  close(fds[1]);
}

TEST(Reading, EndOfDataIsZeroBytesAndErrorsAreTranslated) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  close(fds[1]);
  char buffer[128];
  uint32_t got = 99;
  ASSERT_EQ(ReadFile(fds[0], buffer, 2, got), 0);
  EXPECT_EQ(got, 2u);
  // The pipe holds 3 bytes: 2 are asked for, then the 1 left, then end of data.
  ASSERT_EQ(ReadFile(fds[0], buffer, 128, got), 0);
  EXPECT_EQ(got, 1u);
  // The write end is closed, so end of data is 0 bytes with code 0, not an error.
  ASSERT_EQ(ReadFile(fds[0], buffer, 128, got), 0);
  EXPECT_EQ(got, 0u);
  close(fds[0]);

  EXPECT_EQ(ReadFile(fds[0], buffer, 128, got), error::kInvalidHandle);
  const int dir_fd = open("/tmp", O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(ReadFile(dir_fd, buffer, 128, got), error::kDirectoryNotSupported);
  close(dir_fd);
}

TEST(Reading, ANonBlockingInputIsWaitedOn) {
  int fds[2];
  // With O_NONBLOCK, a read on an empty pipe fails at once with EAGAIN. The writer sleeps 50 ms so
  // the pipe is still empty when ReadFile starts, and ReadFile must wait.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(fds[1], "late", 4), 4);
  });
  char buffer[128];
  uint32_t got = 0;
  EXPECT_EQ(ReadFile(fds[0], buffer, 128, got), 0);
  EXPECT_EQ(std::string(buffer, got), "late");
  writer.join();
  close(fds[0]);
  close(fds[1]);
}

// The write end reports EAGAIN whenever the pipe is full, so WriteFile has to keep going until all
// 1 MiB is taken.
TEST(Writing, ANonBlockingOutputTakesEverythingInPieces) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  const std::string data(1 << 20, 'q');  // far more than the pipe holds at once
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n > 0) received.append(buffer, n);
      if (n == 0) break;
      // A negative result is EAGAIN on the empty non-blocking pipe; the reader naps and tries
      // again.
      if (n < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_EQ(WriteFile(fds[1], data.data(), static_cast<uint32_t>(data.size())), 0);
  // Closing the write end gives the reader its 0-byte end of data; joining first would leave it
  // polling forever.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(received, data);
}

TEST(Writing, FailuresAreErrorCodesNotSignals) {
  // Writing into a pipe with no reader raises SIGPIPE, which ends the process by default. The
  // kNoData expectation below relies on StartProcess having run first.
  StartProcess(0, nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(WriteFile(fds[1], "x", 1), error::kNoData);
  close(fds[1]);

  // Every write to /dev/full fails with ENOSPC, which must come back as kDiskFull.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteFile(full, "x", 1), error::kDiskFull);
  close(full);
}

// The flags of the mapping that holds `address`, from /proc/self/smaps; empty when none does.
std::string MappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    // Only a mapping's first line starts with its range; the keys below it are words.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &low, &high) == 2) {
      inside = wanted >= low && wanted < high;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      // The space added after the last flag lets a search for " hg " also match a flag at the end
      // of the line.
      return line + " ";
    }
  }
  return "";
}

TEST(LargeBlocks, HugePagesAreAskedForWithoutTouchingDataOrErrorNumber) {
  constexpr std::size_t kSize = std::size_t{9} << 20;
  char* const block = static_cast<char*>(std::malloc(kSize));
  ASSERT_NE(block, nullptr);
  // Each 4096-byte page gets a marker from its index (the page at 8192 holds 2), so any change to
  // the data shows.
  for (std::size_t at = 0; at < kSize; at += 4096) block[at] = static_cast<char>(at >> 12);

  errno = EBADF;
  PrepareLargeBlock(block + 1, kSize - 1);  // a start off every page boundary
  EXPECT_EQ(errno, EBADF);
  for (std::size_t at = 0; at < kSize; at += 4096) {
    ASSERT_EQ(block[at], static_cast<char>(at >> 12)) << at;
  }
  std::ifstream huge_pages("/sys/kernel/mm/transparent_hugepage/enabled");
  if (huge_pages) {
    // The block's middle lies on a whole huge page, whichever way the block is placed.
    const std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    // Adding 4 MiB and rounding down to 2 MiB lands between block+2 MiB and block+4 MiB. For
    // example, a block at 0x1000100 gives 0x1400000, whose huge page ends at 0x1600000, inside the
    // block's end at 0x1900100.
    const std::uintptr_t middle =
        (reinterpret_cast<std::uintptr_t>(block) + 2 * huge_page) & ~(huge_page - 1);
    // hg is the flag smaps shows for a range advised to use huge pages.
    EXPECT_NE(MappingFlags(reinterpret_cast<void*>(middle)).find(" hg "), std::string::npos);
  }
  PrepareLargeBlock(block, 4096);  // too small for a huge page: nothing to ask
  EXPECT_EQ(errno, EBADF);
  std::free(block);
}

}  // namespace
}  // namespace platform
