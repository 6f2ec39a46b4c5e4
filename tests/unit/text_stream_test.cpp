// Text streams at the edges of their buffer, and the system calls they make.
#include "runtime/text_stream.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "build_platform.hpp"
#include "fake_os.hpp"
#include "runtime/line_input.hpp"
#include "runtime_test.hpp"

namespace runtime {
namespace {

using platform::HandleKind;

// Runs against the fake operating system layer; log_ is the one named stream the tests write into.
class TextStreamTest : public support::RuntimeTest {
 protected:
  // Opens the log as a file of the given kind and returns what the fake records for it. Its
  // lines end in CR LF on every platform, as the program sets them, unless asked otherwise.
  fake::File& OpenLog(HandleKind kind = HandleKind::Other, uint16_t style = kCrLfStyle) {
    // The kind is set on the fake before binding and opening, so the stream opens knowing whether
    // it writes to a file or a device.
    fake::SetKind("log.txt", kind);
    BindStream(log_, "log.txt");
    log_.StyleBits = style;
    EXPECT_EQ(OpenOutput(log_), 0);
    // The fake keeps one string per write call, so tests can see how output was cut into system
    // calls.
    return fake::Named("log.txt");
  }

  // For example, writes of "abc" and "de" give {3, 2}.
  static std::vector<std::size_t> Sizes(const fake::File& file) {
    std::vector<std::size_t> sizes;
    for (const std::string& write : file.writes) sizes.push_back(write.size());
    return sizes;
  }

  TextStream log_;
};

using CallSizes = std::vector<std::size_t>;

// One scenario: the write sizes expected once the writes are done, and again after CloseStream.
struct WriteCase {
  const char* name;
  HandleKind kind;
  std::function<void(TextStream&)> writes;
  CallSizes before_close;
  CallSizes after_close;
};

TEST_F(TextStreamTest, WritesOutAtTheMomentsTheBufferDecides) {
  // The buffer holds 128 bytes; 127, 128 and 300 sit just below, at and well past that edge.
  const std::string s127(127, 'x'), s128(128, 'x'), s300(300, 'x');
  const WriteCase cases[] = {
      {"128 bytes into an empty buffer go out at once",
       HandleKind::Other,
       [&](TextStream& s) { PutString(s, s128); },
       {128},
       {128}},
      {"127 bytes then a line end: the CR completes the block, the LF waits",
       HandleKind::Other,
       [&](TextStream& s) {
         PutString(s, s127);
         PutLineEnd(s);
       },
       {128},
       {128, 1}},
      {"a single byte that fills the buffer leaves it full",
       HandleKind::Other,
       [&](TextStream& s) {
         PutString(s, s127);
         // The buffer now holds 128 bytes, but nothing is written until more bytes or a write-out
         // need the room.
         PutChar(s, 'y');
       },
       {},
       {128}},
      {"the next single byte writes the full buffer out first",
       HandleKind::Other,
       [&](TextStream& s) {
         PutString(s, s127);
         PutChar(s, 'y');
         PutChar(s, 'z');
       },
       {128},
       {128, 1}},
      {"zero bytes into a full buffer write it out",
       HandleKind::Other,
       [&](TextStream& s) {
         PutString(s, s127);
         PutChar(s, 'y');
         // A zero-length put still finds the buffer full and writes it out.
         PutBytes(s, "", 0);
       },
       {128},
       {128}},
      {"a file gathers short lines into blocks",
       HandleKind::Other,
       [&](TextStream& s) {
         // Thirty lines of 7 letters plus CR LF make 270 bytes. Two 128-byte blocks go out while
         // writing, and the last 14 go out at closing.
         for (int i = 0; i < 30; ++i) {
           PutString(s, "abcdefg");
           PutLineEnd(s);
         }
       },
       {128, 128},
       {128, 128, 14}},
      {"a character device is written out at every line end",
       HandleKind::Char,
       [&](TextStream& s) {
         PutString(s, "abc");
         PutLineEnd(s);
         PutLineEnd(s);
       },
       {5, 2},
       {5, 2}},
      {"a long line on a character device goes out in blocks, its rest at the line end",
       HandleKind::Char,
       [&](TextStream& s) {
         // 300 bytes plus CR LF make 302: two full blocks, then 46 bytes. Those 46 go out at the
         // line end on a device but only at closing on a file.
         PutString(s, s300);
         PutLineEnd(s);
       },
       {128, 128, 46},
       {128, 128, 46}},
      {"a long line into a file: blocks, and the rest at closing",
       HandleKind::Other,
       [&](TextStream& s) {
         PutString(s, s300);
         PutLineEnd(s);
       },
       {128, 128},
       {128, 128, 46}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the fake and the streams so each case starts from nothing.
    StartAfresh();
    fake::File& file = OpenLog(c.kind);
    c.writes(log_);
    EXPECT_EQ(Sizes(file), c.before_close);
    EXPECT_EQ(CloseStream(log_), 0);
    EXPECT_EQ(Sizes(file), c.after_close);
    // Closing releases the handle exactly once.
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(TakePendingIOError(), 0);
  }
}

struct LineEndCase {
  const char* name;
  // Style 0 ends lines in LF alone; kCrLfStyle ends them in CR LF.
  uint16_t style;
  HandleKind kind;
  std::size_t waiting;  // bytes in the buffer before the line end
  CallSizes before_close;
  CallSizes after_close;
};

// A line end that fills the buffer writes it out; one that leaves room waits, or goes out at
// once on a device. With LF alone the edge lies one byte further on.
TEST_F(TextStreamTest, ALineEndFollowsTheBufferRulesInEitherStyle) {
  const HandleKind kFile = HandleKind::Other, kDevice = HandleKind::Char;
  // LF after 127 bytes makes 128 and writes the block, and so does CR LF after 126. CR LF after
  // 127 on a device sends the block when the CR fills it and the lone LF at the line end.
  const LineEndCase cases[] = {
      {"LF after 125 bytes waits", 0, kFile, 125, {}, {126}},
      {"LF after 126 bytes waits", 0, kFile, 126, {}, {127}},
      {"LF after 127 bytes fills the block", 0, kFile, 127, {128}, {128}},
      {"LF after 126 bytes on a device", 0, kDevice, 126, {127}, {127}},
      {"LF after 127 bytes on a device: the block alone", 0, kDevice, 127, {128}, {128}},
      {"CR LF after 125 bytes waits", kCrLfStyle, kFile, 125, {}, {127}},
      {"CR LF after 126 bytes fills the block", kCrLfStyle, kFile, 126, {128}, {128}},
      {"CR LF after 127 bytes on a device", kCrLfStyle, kDevice, 127, {128, 1}, {128, 1}},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    fake::File& file = OpenLog(c.kind, c.style);
    const std::string line(c.waiting, 'x');
    PutString(log_, line);
    PutLineEnd(log_);
    EXPECT_EQ(Sizes(file), c.before_close);
    EXPECT_EQ(CloseStream(log_), 0);
    EXPECT_EQ(Sizes(file), c.after_close);
    // The bytes written match the text plus the style's line end, so nothing is lost or doubled at
    // the block edge.
    EXPECT_EQ(file.Written(), line + std::string(LineEndOf(c.style)));
    EXPECT_EQ(TakePendingIOError(), 0);
  }
}

// The log ends its lines in CR LF on every platform, even where the console's end in LF.
TEST_F(TextStreamTest, ALogInCrLfStyleBesideStandardOutputInLfStyle) {
  fake::File& log = OpenLog(HandleKind::Other, kCrLfStyle);
  // An empty name binds the stream to the process's standard output handle, as the writes under
  // kStdOut show.
  BindStream(StandardOutput, "");
  ASSERT_EQ(OpenOutput(StandardOutput), 0);
  StandardOutput.StyleBits = 0;
  // The writes interleave so both buffers fill side by side; each stream must keep its own line
  // end.
  for (int i = 0; i < 100; ++i) {
    PutString(StandardOutput, "ab");
    PutLineEnd(StandardOutput);
    PutString(log_, "ab");
    PutLineEnd(log_);
  }
  CloseStream(StandardOutput);
  CloseStream(log_);
  std::string console, file;
  for (int i = 0; i < 100; ++i) {
    console += "ab\n";
    file += "ab\r\n";
  }
  EXPECT_EQ(fake::At(fake::kStdOut).Written(), console);
  EXPECT_EQ(log.Written(), file);
}

TEST_F(TextStreamTest, BytesArriveUnchangedAndInOrder) {
  fake::File& file = OpenLog();
  std::string all;
  // Because 7 is odd, multiplying by it walks through every byte value modulo 256, including 0, CR
  // and LF. The 1000 bytes therefore hold each value at least three times.
  for (int i = 0; i < 1000; ++i) all.push_back(static_cast<char>(i * 7));
  // After the split at 333, two full blocks are gone and 77 bytes wait, so the single byte and the
  // rest join a part-filled buffer.
  PutString(log_, all.substr(0, 333));
  PutChar(log_, static_cast<unsigned char>(all[333]));
  PutString(log_, all.substr(334));
  PutLineEnd(log_);
  CloseStream(log_);
  EXPECT_EQ(file.Written(), all + "\r\n");
}

TEST_F(TextStreamTest, StandardOutputFollowsTheKindOfItsHandle) {
  // As a character device, standard output writes out at each line end, so the first line arrives
  // as one write.
  fake::At(fake::kStdOut).kind = HandleKind::Char;
  BindStream(StandardOutput, "");
  ASSERT_EQ(OpenOutput(StandardOutput), 0);
  PutString(StandardOutput, "ab");
  PutLineEnd(StandardOutput);
  // DefaultStyleBits gives the line end this build uses for the console.
  const std::string line = "ab" + std::string(LineEndOf(DefaultStyleBits()));
  EXPECT_EQ(fake::At(fake::kStdOut).writes, std::vector<std::string>{line});
  // Closing a standard stream writes it out but never closes its handle, and can repeat.
  PutString(StandardOutput, "c");
  EXPECT_EQ(CloseStream(StandardOutput), 0);
  EXPECT_EQ(CloseStream(StandardOutput), 0);
  EXPECT_EQ(fake::At(fake::kStdOut).Written(), line + "c");
  EXPECT_EQ(fake::At(fake::kStdOut).closes, 0);
  // Standard output stays open for writing after both closes.
  EXPECT_EQ(StandardOutput.OpenState, StreamState::Writing);
}

TEST_F(TextStreamTest, AWriteFailureDiscardsTheBlockAndItsCodeOutlivesLaterSuccess) {
  fake::File& file = OpenLog();
  // Entry 0 makes the first write call fail.
  file.write_errors[0] = platform::error::kDiskFull;
  PutString(log_, std::string(200, 'a'));  // the first block fails, the rest is dropped
  // The failed block and the 72 bytes after it are dropped, leaving an empty buffer.
  EXPECT_EQ(log_.Cursor, 0u);
  PutLineEnd(log_);
  PutString(log_, std::string(126, 'b'));  // the next block succeeds
  // The failed call still counts as one. CR LF plus 126 b make the second block of 128.
  EXPECT_EQ(Sizes(file), (CallSizes{128, 128}));
  EXPECT_EQ(file.Written(), "\r\n" + std::string(126, 'b'));
  // The earlier failure is still pending after the later success.
  EXPECT_EQ(TakePendingIOError(), platform::error::kDiskFull);
}

TEST_F(TextStreamTest, TheLastFailureOfAStatementIsTheOneLeft) {
  // On a device each 128-byte string goes out at once. The first two write calls fail with
  // different codes, and the line end's write succeeds.
  fake::File& file = OpenLog(HandleKind::Char);
  file.write_errors[0] = platform::error::kDiskFull;
  file.write_errors[1] = platform::error::kAccessDenied;
  PutString(log_, std::string(128, 'a'));
  PutString(log_, std::string(128, 'a'));
  PutLineEnd(log_);
  // The later failure replaced the earlier one, and the success after it cleared neither.
  EXPECT_EQ(TakePendingIOError(), platform::error::kAccessDenied);
}

struct CodeCase {
  const char* name;
  std::function<int32_t(TextStream& log)> operation;
  // result is what the operation returns; pending is what TakePendingIOError gives afterwards.
  int32_t result;
  int32_t pending;
};

TEST_F(TextStreamTest, StateErrorsLeaveTheirCodes) {
  const CodeCase cases[] = {
      {"opening an unbound stream", [](TextStream& s) { return OpenOutput(s); }, 102, 0},
      {"closing a named stream that is not open",
       [](TextStream& s) {
         BindStream(s, "x");
         return CloseStream(s);
       },
       0, 103},
      {"closing standard input while closed",
       [](TextStream&) { return CloseStream(StandardInput); }, 0, 0},
      {"closing standard output while closed",
       [](TextStream&) { return CloseStream(StandardOutput); }, 0, 103},
      {"a line end on a closed named stream: 105, then 103 from the write-out",
       [](TextStream& s) {
         BindStream(s, "x");
         // The put leaves 105, then the line end's write-out leaves 103, which replaces it.
         PutLineEnd(s);
         return 0;
       },
       0, 103},
      {"writing to a closed named stream",
       [](TextStream& s) {
         BindStream(s, "x");
         PutChar(s, 'a');
         return 0;
       },
       0, 105},
      {"flushing a closed named stream",
       [](TextStream& s) {
         BindStream(s, "x");
         return FlushStream(s);
       },
       103, 103},
      {"flushing standard output while closed",
       [](TextStream&) { return FlushStream(StandardOutput); }, 0, 0},
      {"a name longer than the system takes is refused, not cut short",
       [](TextStream& s) {
         // PerBuild takes the Linux value first and the Windows one second. A name of exactly 4096
         // or 260 bytes leaves no room for the zero byte, so it is refused with 206.
         BindStream(s, std::string(build::PerBuild<std::size_t>(4096, 260), 'n'));
         return OpenOutput(s);
       },
       206, 206},
      {"the platform's refusal to create the file",
       [](TextStream& s) {
         fake::FailCreate("x", 3);
         BindStream(s, "x");
         return OpenOutput(s);
       },
       3, 3},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    // A fresh, value-initialised stream for each case, so no binding carries over.
    TextStream never_bound{};
    EXPECT_EQ(c.operation(never_bound), c.result);
    EXPECT_EQ(TakePendingIOError(), c.pending);
  }
}

// MAX_PATH on Windows, PATH_MAX on Linux, each with its zero byte.
TEST_F(TextStreamTest, TheLongestNameTheSystemTakesIsKeptWhole) {
  // One byte shorter than the refused length, so the name and its zero byte just fit.
  const std::string name(build::PerBuild<std::size_t>(4095, 259), 'n');
  BindStream(log_, name);
  EXPECT_EQ(OpenOutput(log_), 0);
  // The fake finds a file under the whole name, so nothing was cut.
  EXPECT_NO_THROW(fake::Named(name));
}

// The stream a failure is told against: the one whose opening, write-out or closing failed,
// even when the write-out came from reading (a tied output); a failed read notes none.
TEST_F(TextStreamTest, AFailureIsNotedAgainstTheStreamItAroseOn) {
  const struct {
    const char* name;
    std::function<void(TextStream& log)> failing;
    // The stream FailedStream must name afterwards, or null when none.
    const TextStream* noted;
  } cases[] = {
      {"the log refused at opening",
       [](TextStream& log) {
         fake::FailCreate("log.txt", platform::error::kSharingViolation);
         OpenOutput(log);
       },
       &log_},
      {"the log's write-out",
       [](TextStream& log) {
         OpenOutput(log);
         fake::Named("log.txt").write_errors[0] = platform::error::kDiskFull;
         PutString(log, std::string(200, 'a'));
       },
       &log_},
      {"standard output written out before a read",
       [](TextStream& log) {
         fake::UseLinuxStreams();
         BindStream(StandardInput, "");
         OpenInput(StandardInput);
         BindStream(StandardOutput, "");
         OpenOutput(StandardOutput);
         OpenOutput(log);
         // With the outputs tied to standard input, checking for end of input writes out standard
         // output first.
         TieOutputs(StandardInput, StandardOutput, log);
         fake::At(fake::kStdOut).write_errors[0] = platform::error::kNoData;
         PutString(StandardOutput, "ab");
         AtEndOfInput(StandardInput);
       },
       &StandardOutput},
      {"the log's closing",
       [](TextStream& log) {
         OpenOutput(log);
         fake::Named("log.txt").close_error = platform::error::kIoDevice;
         CloseStream(log);
       },
       &log_},
      {"a read",
       [](TextStream&) {
         // The fake's one read returns no data along with an I/O error.
         fake::At(fake::kStdIn).reads = {{"", platform::error::kIoDevice}};
         AtEndOfInput(StandardInput);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    BindStream(log_, "log.txt");
    c.failing(log_);
    EXPECT_NE(TakePendingIOError(), 0);
    EXPECT_EQ(FailedStream, c.noted);
  }
}

TEST_F(TextStreamTest, StandardOutputWithoutAUsableHandleAnswers105AndStaysClosed) {
  fake::At(fake::kStdOut).kind = HandleKind::Unknown;
  BindStream(StandardOutput, "");
  EXPECT_EQ(OpenOutput(StandardOutput), 105);
  EXPECT_EQ(StandardOutput.OpenState, StreamState::Closed);
  // The fake still records one close of the standard output handle here.
  EXPECT_EQ(fake::At(fake::kStdOut).closes, 1);
  EXPECT_EQ(TakePendingIOError(), 105);
}

// Standard output as at process start, as the fixture leaves it: closed and never bound.
TEST_F(TextStreamTest, WritingOpensStandardOutputWhenNeeded) {
  // The put opens standard output by itself.
  PutString(StandardOutput, "ab");
  EXPECT_EQ(StandardOutput.OpenState, StreamState::Writing);
  PutLineEnd(StandardOutput);  // in the style of a bound stream, though it never was
  CloseStream(StandardOutput);
  EXPECT_EQ(fake::At(fake::kStdOut).Written(), build::PerBuild<std::string>("ab\n", "ab\r\n"));
  EXPECT_EQ(TakePendingIOError(), 0);
}

TEST_F(TextStreamTest, AFailedFinalWriteOutKeepsTheFileOpen) {
  fake::File& file = OpenLog();
  file.write_errors[0] = platform::error::kDiskFull;
  PutString(log_, "abc");
  // The final write-out fails, so closing returns its code and the stream stays open for writing,
  // still holding its handle.
  EXPECT_EQ(CloseStream(log_), platform::error::kDiskFull);
  EXPECT_EQ(log_.OpenState, StreamState::Writing);
  EXPECT_EQ(file.closes, 0);
  // Closing again has nothing left to write and now releases the handle.
  EXPECT_EQ(CloseStream(log_), 0);
  EXPECT_EQ(file.closes, 1);
}

TEST_F(TextStreamTest, AFailedCloseStillLeavesTheStreamClosed) {
  fake::File& file = OpenLog();
  file.close_error = platform::error::kIoDevice;
  // The close error is returned, yet the stream counts as closed.
  EXPECT_EQ(CloseStream(log_), platform::error::kIoDevice);
  EXPECT_EQ(log_.OpenState, StreamState::Closed);
}

TEST_F(TextStreamTest, ReopeningClosesFirstAndTruncates) {
  fake::File& first = OpenLog();
  PutString(log_, "abc");
  // Opening a stream that is already open writes out and closes its first file before creating the
  // new one.
  OpenOutput(log_);
  EXPECT_EQ(first.Written(), "abc");
  EXPECT_EQ(first.closes, 1);
  // The fake keeps the first opening's record, so first still shows "abc" while Named now gives
  // the new, empty one.
  EXPECT_TRUE(fake::Named("log.txt").writes.empty());
}

}  // namespace
}  // namespace runtime
