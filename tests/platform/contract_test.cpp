// The platform seam's promises on files, pipes and handles, checked the same way on both builds.
// Through the seam alone (platform.hpp): natively on Linux, under Wine for Windows. Where the
// systems rightly answer differently, each build's answer is stated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_platform.hpp"
#include "contract_support.hpp"
#include "platform/platform.hpp"

namespace platform {
namespace {

// A name in a folder, as each system writes paths.
std::string Join(const std::string& folder, const std::string& name) {
  return folder + build::PerBuild<std::string>("/", "\\") + name;
}

// What a file holds, read beside the seam, which only writes; nothing when there is no file.
std::optional<std::string> ContentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class CreateForWritingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  contract::TemporaryFolder folder_;
};

TEST_F(CreateForWritingTest, CreatesAFileAndTruncatesAnExistingOne) {
  const std::string name = Join(folder_.Path(), "log.txt");
  ASSERT_EQ(ContentOf(name), std::nullopt);
  Handle handle = kInvalidHandle;
  ASSERT_EQ(CreateForWriting(name.c_str(), handle), 0);
  EXPECT_EQ(ContentOf(name), "");
  EXPECT_EQ(WriteFile(handle, "abcdef", 6), 0);
  EXPECT_EQ(CloseHandle(handle), 0);
  EXPECT_EQ(ContentOf(name), "abcdef");

  ASSERT_EQ(CreateForWriting(name.c_str(), handle), 0);
  EXPECT_EQ(ContentOf(name), "");
  EXPECT_EQ(WriteFile(handle, "x", 1), 0);
  EXPECT_EQ(CloseHandle(handle), 0);
  EXPECT_EQ(ContentOf(name), "x");
}

TEST_F(CreateForWritingTest, RefusalsAnswerWindowsErrorNumbers) {
  const struct {
    const char* what;
    std::string name;
    int32_t code;
  } cases[] = {
      {"a missing folder", Join(Join(folder_.Path(), "missing"), "log.txt"), error::kPathNotFound},
      // Linux tells a folder from a file it may not write; Windows refuses both alike.
      {"a name that is a folder", folder_.Path(),
       build::PerBuild(error::kDirectoryNotSupported, error::kAccessDenied)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Handle handle = kInvalidHandle;
    EXPECT_EQ(CreateForWriting(c.name.c_str(), handle), c.code);
  }
  EXPECT_EQ(ContentOf(cases[0].name), std::nullopt);
}

// Windows refuses by the share mode of the writer's handle, Linux by its lock; either way the
// refusal comes before the file is truncated, and lasts as long as the writer's handle.
TEST_F(CreateForWritingTest, ASecondWriterIsRefusedAndTheFileKeptAsItIs) {
  const std::string name = Join(folder_.Path(), "log.txt");
  Handle writer = kInvalidHandle;
  ASSERT_EQ(CreateForWriting(name.c_str(), writer), 0);
  ASSERT_EQ(WriteFile(writer, "kept", 4), 0);
  for (const char* attempt : {"first", "second"}) {
    SCOPED_TRACE(attempt);
    Handle refused = kInvalidHandle;
    EXPECT_EQ(CreateForWriting(name.c_str(), refused), error::kSharingViolation);
    EXPECT_EQ(ContentOf(name), "kept");
  }
  EXPECT_EQ(WriteFile(writer, "!", 1), 0);
  EXPECT_EQ(CloseHandle(writer), 0);
  EXPECT_EQ(ContentOf(name), "kept!");

  // The writer gone, the file is free again.
  ASSERT_EQ(CreateForWriting(name.c_str(), writer), 0);
  EXPECT_EQ(ContentOf(name), "");
  EXPECT_EQ(CloseHandle(writer), 0);
}

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pipe_.Made()); }
  contract::Pipe pipe_;
};

// The writer still there, a read of a whole buffer takes what the pipe holds and does not wait
// for more; a read never fills more than it asked for.
TEST_F(PipeTest, AReadTakesAtMostItsSizeAndWhatIsThere) {
  ASSERT_EQ(WriteFile(pipe_.WriteEnd(), "abcdef", 6), 0);
  char buffer[128];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  uint32_t got = 99;
  ASSERT_EQ(ReadFile(pipe_.ReadEnd(), buffer, 2, got), 0);
  EXPECT_EQ(std::string(buffer, got), "ab");
  EXPECT_EQ(std::string(buffer + 2, sizeof buffer - 2), std::string(sizeof buffer - 2, '#'));
  ASSERT_EQ(ReadFile(pipe_.ReadEnd(), buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "cdef");
}

// The writer gone, what it wrote still comes, then every read gets nothing. Linux answers 0
// (success); Windows answers error::kBrokenPipe (ERROR_BROKEN_PIPE, under Wine too), which the
// runtime takes as the end of the data.
TEST_F(PipeTest, TheEndOfTheDataIsAReadOfNothing) {
  ASSERT_EQ(WriteFile(pipe_.WriteEnd(), "x", 1), 0);
  ASSERT_EQ(CloseHandle(pipe_.TakeWriteEnd()), 0);
  char buffer[128];
  uint32_t got = 99;
  ASSERT_EQ(ReadFile(pipe_.ReadEnd(), buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "x");
  for (const char* read : {"first", "second"}) {
    SCOPED_TRACE(read);
    got = 99;
    EXPECT_EQ(ReadFile(pipe_.ReadEnd(), buffer, sizeof buffer, got),
              build::PerBuild<int32_t>(0, error::kBrokenPipe));
    EXPECT_EQ(got, 0u);
  }
}

// Far more than the pipe holds at once: the write waits for the reader and answers once every
// byte is taken.
TEST_F(PipeTest, AWriteTakesAllItsBytes) {
  std::string sent(1 << 20, '\0');
  for (std::size_t at = 0; at < sent.size(); ++at) sent[at] = static_cast<char>(at % 251);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    uint32_t got = 0;
    while (ReadFile(pipe_.ReadEnd(), buffer, sizeof buffer, got) == 0 && got > 0) {
      received.append(buffer, got);
    }
  });
  EXPECT_EQ(WriteFile(pipe_.WriteEnd(), sent.data(), static_cast<uint32_t>(sent.size())), 0);
  EXPECT_EQ(CloseHandle(pipe_.TakeWriteEnd()), 0);
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

// Linux answers error::kNoData (EPIPE: StartProcess keeps SIGPIPE from ending the process).
// Windows answers ERROR_NO_DATA (232) as well, and so does Wine for a pipe of its own, but Wine
// answers ERROR_PIPE_NOT_CONNECTED (233) for a Linux pipe it hands to a program: the Windows
// build, whose tests run under Wine, takes either.
TEST_F(PipeTest, AWriteWithoutAReaderFails) {
  constexpr int32_t kPipeNotConnected = 233;
  ASSERT_EQ(CloseHandle(pipe_.TakeReadEnd()), 0);
  const int32_t code = WriteFile(pipe_.WriteEnd(), "x", 1);
  const std::vector<int32_t> answers =
      build::PerBuild<std::vector<int32_t>>({error::kNoData}, {error::kNoData, kPipeNotConnected});
  EXPECT_NE(std::find(answers.begin(), answers.end(), code), answers.end()) << code;
}

// A device that shows lines as they come is written out at every line end, so it must be told
// from the rest. On Windows every character device is one, the null device "NUL" too; on Linux
// only a terminal is, and "/dev/null" takes whole blocks like a file.
TEST(KindOfTest, TellsLineDevicesFromPipesAndFiles) {
  contract::Pipe pipe;
  contract::TemporaryFolder folder;
  ASSERT_TRUE(pipe.Made());
  ASSERT_TRUE(folder.Made());
  EXPECT_EQ(KindOf(pipe.ReadEnd()), HandleKind::Other);
  EXPECT_EQ(KindOf(pipe.WriteEnd()), HandleKind::Other);
  const struct {
    std::string name;
    HandleKind kind;
  } cases[] = {
      {Join(folder.Path(), "log.txt"), HandleKind::Other},
      {build::PerBuild<std::string>("/dev/null", "NUL"),
       build::PerBuild(HandleKind::Other, HandleKind::Char)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Handle handle = kInvalidHandle;
    ASSERT_EQ(CreateForWriting(c.name.c_str(), handle), 0);
    EXPECT_EQ(KindOf(handle), c.kind);
    EXPECT_EQ(CloseHandle(handle), 0);
  }
}

// A handle once closed is no handle: its kind is Unknown and every call on it answers
// error::kInvalidHandle, on both builds (EBADF on Linux, ERROR_INVALID_HANDLE on Windows).
TEST(ClosedHandleTest, IsUnknownAndRefusedByEveryCall) {
  contract::Pipe pipe;
  ASSERT_TRUE(pipe.Made());
  const Handle closed = pipe.TakeReadEnd();
  ASSERT_EQ(CloseHandle(closed), 0);
  EXPECT_EQ(KindOf(closed), HandleKind::Unknown);
  char byte = 0;
  uint32_t got = 99;
  EXPECT_EQ(ReadFile(closed, &byte, 1, got), error::kInvalidHandle);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(WriteFile(closed, "x", 1), error::kInvalidHandle);
  EXPECT_EQ(CloseHandle(closed), error::kInvalidHandle);
}

// Linux answers the descriptors 0, 1 and 2; Windows, handles of its own choosing.
TEST(GetStdHandleTest, AnswersAHandleForEachStandardStream) {
  const struct {
    StdHandle which;
    Handle on_linux;
  } cases[] = {{StdHandle::Input, 0}, {StdHandle::Output, 1}, {StdHandle::Error, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.which));
    Handle handle = kInvalidHandle;
    EXPECT_EQ(GetStdHandle(c.which, handle), 0);
    EXPECT_NE(handle, kInvalidHandle);
    if (!build::kWindows) {
      EXPECT_EQ(handle, c.on_linux);
    }
  }
}

}  // namespace
}  // namespace platform

int main(int argc, char** argv) {
  // As the program does, first thing: on Linux a write into a closed pipe then answers an error
  // number instead of ending the process.
  platform::StartProcess(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
