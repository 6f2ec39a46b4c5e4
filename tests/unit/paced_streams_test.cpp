// Linux's streams: 64 KiB buffers, lines handed on in place as they are read, standard input
// tied to the echo and the log so that both are written out before a read that may wait.
// Windows' streams, the fake's default, keep the calls they always made.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "build_platform.hpp"
#include "fake_os.hpp"
#include "line_model.hpp"
#include "runtime/line_input.hpp"
#include "runtime/text_stream.hpp"
#include "runtime_test.hpp"
#include "utypes.hpp"

#if !KELVOR_TEST_FOR_WINDOWS
#include "platform/posix/codepage.hpp"
#endif

namespace runtime {
namespace {

constexpr uint32_t kBlock = platform::kLargestStreamBuffer;
constexpr const char* kLogName = "paced.log";

// The log, beside the two standard streams.
TextStream Log;

// A piece as the copy loop was handed it.
struct Piece {
  std::string bytes;
  bool last;
  bool in_place;  // inside standard input's buffer
};

// The write calls that a read brought about: what the tie wrote out before it.
struct ReadCall {
  std::size_t echo_writes;
  std::size_t log_writes;
};

class PacedStreamsTest : public support::RuntimeTest {
 protected:
  void SetUp() override {
    StartAfresh();
    fake::UseLinuxStreams();
  }

  // The streams as the program opens them: standard input in `style`, the echo in LF lines
  // whatever the build, the log in CR LF lines, and the outputs tied to the input.
  static void OpenStreams(uint16_t style = 0) {
    BindStream(StandardInput, "");
    StandardInput.StyleBits = style;
    ASSERT_EQ(OpenInput(StandardInput), 0);
    BindStream(StandardOutput, "");
    StandardOutput.StyleBits = 0;
    ASSERT_EQ(OpenOutput(StandardOutput), 0);
    BindStream(Log, kLogName);
    Log.StyleBits = kCrLfStyle;
    ASSERT_EQ(OpenOutput(Log), 0);
    TieOutputs(StandardInput, StandardOutput, Log);
  }

  static void Script(const std::vector<std::string>& reads) {
    for (const std::string& bytes : reads) fake::At(fake::kStdIn).reads.push_back({bytes});
  }

  // Runs `call`, a step of the copy loop that may read, and notes the writes the tie made
  // before the read it made.
  template <typename Call>
  auto Watching(Call call) {
    const std::size_t reads = fake::At(fake::kStdIn).read_sizes.size();
    const std::size_t echo = fake::At(fake::kStdOut).writes.size();
    const std::size_t log = fake::Named(kLogName).writes.size();
    auto result = call();
    const std::size_t made = fake::At(fake::kStdIn).read_sizes.size() - reads;
    // A step that takes a line in runs reads at most once; a whole line may take many reads.
    if (platform::OutputKeepsPace()) {
      EXPECT_LE(made, 1u) << "one read at most per step";
    }
    if (made == 1) {
      read_calls_.push_back({fake::At(fake::kStdOut).writes.size() - echo,
                             fake::Named(kLogName).writes.size() - log});
    }
    return result;
  }

  // The program's copy loop: each piece echoed as it is and converted into the log, the last
  // one with the line ends. Answers the lines the pieces made.
  std::vector<std::string> CopyAll() {
    std::vector<std::string> lines;
    std::string whole;
    platform::HeldBytes held;
    while (!Watching([] { return AtEndOfInput(StandardInput); })) {
      std::string line;
      for (;;) {
        const LinePiece piece = Watching([&] { return TakeLinePiece(StandardInput, whole); });
        EXPECT_EQ(PeekPendingIOError(), 0);
        const auto* at = reinterpret_cast<const unsigned char*>(piece.bytes.data());
        const bool in_place =
            piece.bytes.empty() || (at >= StandardInput.BufferRef &&
                                    at + piece.bytes.size() <= StandardInput.BufferRef + kBlock);
        pieces_.push_back({std::string(piece.bytes), piece.last, in_place});
        line += piece.bytes;
        PutBytes(StandardOutput, piece.bytes.data(), piece.bytes.size());
        if (piece.last) PutLineEnd(StandardOutput);
        utypes::PutConverted(Log, piece.bytes, piece.last, held);
        if (piece.last) PutLineEnd(Log);
        EXPECT_EQ(TakePendingIOError(), 0);
        if (piece.last) break;
      }
      lines.push_back(line);
    }
    // Where output keeps pace, no line is ever gathered whole; in CR LF style a run that 0x1A
    // cut short is kept aside there while the rest of its line is read and passed over.
    if (platform::OutputKeepsPace() && !InCrLfStyle(StandardInput)) {
      EXPECT_TRUE(whole.empty());
    }
    EXPECT_EQ(held.size, 0u);
    return lines;
  }

  static std::string Echoed() {
    EXPECT_EQ(FlushStream(StandardOutput), 0);
    return fake::At(fake::kStdOut).Written();
  }
  static std::string Logged() {
    EXPECT_EQ(CloseStream(Log), 0);
    return fake::Named(kLogName).Written();
  }

  std::vector<Piece> pieces_;
  std::vector<ReadCall> read_calls_;
};

std::string Joined(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string all;
  for (const std::string& line : lines) all += line + line_end;
  return all;
}

std::string Pattern(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

TEST_F(PacedStreamsTest, ReadsAndWriteOutsAreWholeBuffersOf64KiB) {
  OpenStreams();
  const std::string input = Joined(std::vector<std::string>(5000, Pattern(99)), "\n");
  Script({input});  // delivered 64 KiB a call
  CopyAll();
  EXPECT_EQ(Echoed(), input);
  for (const uint32_t size : fake::At(fake::kStdIn).read_sizes) EXPECT_EQ(size, kBlock);
  const std::vector<std::string>& writes = fake::At(fake::kStdOut).writes;
  ASSERT_EQ(writes.size(), (input.size() + kBlock - 1) / kBlock);
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i].size(), kBlock);
}

// The reads end at the buffer's edge or just short of it, inside a CR LF pair, before an LF,
// or at the end of the data: every line still comes out whole, from pieces used in place.
TEST_F(PacedStreamsTest, LinesAtTheEdgesOfTheBuffer) {
  const std::string a65535(kBlock - 1, 'a');
  const std::string a65536(kBlock, 'a');
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF as the buffer's last byte", {a65535 + "\n", "next\n"}, {a65535, "next"}},
      {"LF as the next buffer's first byte", {a65536, "\nnext\n"}, {a65536, "next"}},
      {"CR LF across the buffer's edge", {a65535 + "\r", "\nnext\n"}, {a65535, "next"}},
      {"CR LF across two short reads", {"ab\r", "\ncd\n"}, {"ab", "cd"}},
      {"a lone CR at the buffer's edge", {a65535 + "\r", "b\n"}, {a65535 + "b"}},
      {"a CR at the end of the data", {"ab\r"}, {"ab"}},
      {"a full buffer at the end of the data", {a65536}, {a65536}},
      {"empty lines after a full buffer", {a65535 + "\n", "\n\n"}, {a65535, "", ""}},
      {"a line across three short reads", {"ab", "cd", "ef\ngh\n"}, {"abcdef", "gh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    fake::UseLinuxStreams();
    pieces_.clear();
    OpenStreams();
    Script(c.reads);
    EXPECT_EQ(CopyAll(), c.lines);
    for (const Piece& piece : pieces_) EXPECT_TRUE(piece.in_place);
    EXPECT_EQ(Echoed(), Joined(c.lines, "\n"));
    EXPECT_EQ(Logged(), Joined(c.lines, "\r\n"));
  }
}

// A line three buffers long goes on run by run as it is read: each run in place and none
// longer than the buffer, only the last one marked, and the echo holds the line's beginning
// before its end has been read.
TEST_F(PacedStreamsTest, ALineThreeBuffersLongIsPassedOnInRunsNeverHeldWhole) {
  const std::string line = Pattern(3 * kBlock + 1000);
  for (const std::size_t read : {std::size_t{kBlock}, std::size_t{10000}}) {
    SCOPED_TRACE("reads of " + std::to_string(read));
    StartAfresh();
    fake::UseLinuxStreams();
    pieces_.clear();
    OpenStreams();
    fake::FeedStdIn(line + "\nz\n", read);
    EXPECT_EQ(CopyAll(), (std::vector<std::string>{line, "z"}));
    ASSERT_GE(pieces_.size(), 4u);
    std::string joined;
    for (std::size_t i = 0; i + 1 < pieces_.size(); ++i) {
      const Piece& piece = pieces_[i];
      EXPECT_TRUE(piece.in_place);
      EXPECT_LE(piece.bytes.size(), kBlock);
      EXPECT_EQ(piece.last, i + 2 == pieces_.size());
      joined += piece.bytes;
    }
    EXPECT_EQ(joined, line);
    EXPECT_EQ(Echoed(), line + "\nz\n");
    EXPECT_EQ(Logged(), line + "\r\nz\r\n");
  }
  // In short reads each one's bytes went out before the next read: the first write-out
  // held the line's first read alone.
  EXPECT_EQ(fake::At(fake::kStdOut).writes.front(), line.substr(0, 10000));
}

// After a read that came back short the next one may wait: both outputs are written out
// first. After a full read more is already there, and nothing is written out for it.
TEST_F(PacedStreamsTest, AShortReadWritesBothOutputsOutBeforeTheNextRead) {
  OpenStreams();
  std::string full;
  while (full.size() < kBlock) full += "x\r\r\n";  // the echo and the log fill no buffer
  Script({"ab\ncd\n", full, "ef\n"});
  const std::vector<std::string> lines = CopyAll();
  ASSERT_EQ(lines.size(), 2 + kBlock / 4 + 1);

  // The first read, the read after the short one, after the full one, after the short one
  // (the end of the data).
  ASSERT_EQ(read_calls_.size(), 4u);
  EXPECT_EQ(read_calls_[0].echo_writes, 0u);  // nothing to write out yet
  EXPECT_EQ(read_calls_[0].log_writes, 0u);
  EXPECT_EQ(read_calls_[1].echo_writes, 1u);
  EXPECT_EQ(read_calls_[1].log_writes, 1u);
  EXPECT_EQ(read_calls_[2].echo_writes, 0u);
  EXPECT_EQ(read_calls_[2].log_writes, 0u);
  EXPECT_EQ(read_calls_[3].echo_writes, 1u);
  EXPECT_EQ(read_calls_[3].log_writes, 1u);
  const std::vector<std::string>& echo = fake::At(fake::kStdOut).writes;
  const std::vector<std::string>& log = fake::Named(kLogName).writes;
  ASSERT_GE(echo.size(), 2u);
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(echo[0], "ab\ncd\n");
  EXPECT_EQ(log[0], "ab\r\ncd\r\n");
  std::string x_lines;
  for (std::size_t i = 0; i < kBlock / 4; ++i) x_lines += "x\n";
  EXPECT_EQ(echo[1], x_lines + "ef\n");
  EXPECT_EQ(Echoed(), Joined(lines, "\n"));
  EXPECT_EQ(Logged(), Joined(lines, "\r\n"));
}

// The write-out comes before the read: when it fails, the failure is left pending and the
// input is not read.
TEST_F(PacedStreamsTest, AFailedWriteOutIsLeftPendingAndNothingIsRead) {
  OpenStreams();
  Script({"ab\n", "cd\n"});
  ASSERT_FALSE(AtEndOfInput(StandardInput));
  std::string whole;
  ASSERT_TRUE(TakeLinePiece(StandardInput, whole).last);
  PutString(StandardOutput, "ab");
  PutLineEnd(StandardOutput);
  fake::At(fake::kStdOut).write_errors[0] = platform::error::kNoData;
  EXPECT_TRUE(AtEndOfInput(StandardInput));
  EXPECT_EQ(TakePendingIOError(), platform::error::kNoData);
  EXPECT_EQ(fake::At(fake::kStdIn).read_sizes.size(), 1u);
  EXPECT_EQ(fake::At(fake::kStdIn).reads.size(), 1u);
}

// Standard input alone, as at a failure before the outputs are opened, or any stream never
// tied: nothing to write out, and the reads go on.
TEST_F(PacedStreamsTest, AnUntiedInputReadsWithoutWritingAnythingOut) {
  BindStream(StandardInput, "");
  StandardInput.StyleBits = 0;
  ASSERT_EQ(OpenInput(StandardInput), 0);
  Script({"ab\n", "cd\n"});
  std::vector<std::string> lines;
  std::string whole;
  while (!AtEndOfInput(StandardInput)) {
    lines.emplace_back(TakeLinePiece(StandardInput, whole).bytes);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_TRUE(fake::At(fake::kStdOut).writes.empty());
}

// In CR LF style an end-of-text byte cuts a line short and the rest of it is skipped, which may
// read again: the run before the cut, handed on in place, must still hold the line's bytes.
TEST_F(PacedStreamsTest, ARunCutByTheEndOfTextByteOutlivesTheSkippingOfTheLinesRest) {
  for (const std::vector<std::string>& reads : {std::vector<std::string>{"ab\x1A"},
                                                {"ab\x1A"
                                                 "cd",
                                                 "ef\ngh\n"}}) {
    SCOPED_TRACE(testing::PrintToString(reads));
    StartAfresh();
    fake::UseLinuxStreams();
    pieces_.clear();
    OpenStreams(kCrLfStyle);
    Script(reads);
    std::string input;
    for (const std::string& read : reads) input += read;
    EXPECT_EQ(CopyAll(), model::Lines(input));
    EXPECT_EQ(Logged(), Joined(model::Lines(input), "\r\n"));
  }
}

// A byte of the console code page that is a letter in both 850 and 437, as either build's
// console has them: each piece converts alone, nothing held between reads.
TEST_F(PacedStreamsTest, ASingleByteCodePageConvertsEachPieceAlone) {
  OpenStreams();
  Script({"caf\x82", "\x85\x87\n"});  // e acute | a grave, c cedilla
  EXPECT_EQ(CopyAll(), (std::vector<std::string>{"caf\x82\x85\x87"}));
  EXPECT_EQ(Logged(), "caf\xE9\xE0\xE7\r\n");
}

#if !KELVOR_TEST_FOR_WINDOWS
class PacedUtf8Test : public PacedStreamsTest {
 protected:
  void SetUp() override {
    PacedStreamsTest::SetUp();
    platform::posix::UseConsoleCharset(platform::posix::ConsoleCharset::Utf8);
  }
  void TearDown() override {
    platform::posix::UseConsoleCharset(platform::posix::ConsoleCharset::Cp850);
  }

  static std::string Converted(const std::string& console) {
    std::string ansi;
    platform::ConsoleToAnsi(console, ansi);
    return ansi;
  }
};

// A character whose bytes come in two or three reads is logged as the one character, and a
// character that its line's end cuts off is ill-formed there; the echo is the input.
TEST_F(PacedUtf8Test, ACharacterSplitAcrossReadsIsLoggedWhole) {
  const std::string inputs[] = {
      "caf\xC3\xA9\n",
      "\xE2\x82\xAC 5\n",
      "\xF0\x9F\x98\x80x\n",
      "ab\xC3\ncd\n",  // unfinished at the line's end
      "\xE2\x82"
      "A\n",             // broken off by an ASCII byte
      "\xC3\r\xA9\n",    // a CR, dropped, inside the character
      "\xC3\r\n\xA9\n",  // a line end inside it: two lines, two ill-formed bytes
      "\xF0\x9F\x98",    // unfinished at the end of the data
  };
  for (const std::string& input : inputs) {
    const std::vector<std::string> lines = model::Lines(input, nullptr, false);
    std::string expected_log;
    for (const std::string& line : lines) expected_log += Converted(line) + "\r\n";
    for (std::size_t first = 1; first < input.size(); ++first) {
      for (std::size_t second = first; second < input.size(); ++second) {
        SCOPED_TRACE(testing::Message() << "input " << testing::PrintToString(input)
                                        << ", reads cut at " << first << " and " << second);
        StartAfresh();
        fake::UseLinuxStreams();
        OpenStreams();
        std::vector<std::string> reads = {input.substr(0, first)};
        if (second > first) reads.push_back(input.substr(first, second - first));
        reads.push_back(input.substr(second));
        Script(reads);
        EXPECT_EQ(CopyAll(), lines);
        EXPECT_EQ(Echoed(), Joined(lines, "\n"));
        EXPECT_EQ(Logged(), expected_log);
      }
    }
  }
  // The case as a terminal gives it, written out.
  StartAfresh();
  fake::UseLinuxStreams();
  OpenStreams();
  Script({"caf\xC3", "\xA9\n"});
  CopyAll();
  EXPECT_EQ(Logged(), "caf\xE9\r\n");
}

// The buffer's edges cut characters of a line three buffers long: every one is logged whole.
TEST_F(PacedUtf8Test, TheBuffersEdgesCutNoCharacter) {
  OpenStreams();
  std::string line = "x";
  for (int i = 0; i < 100000; ++i) line += "\xC3\xA9";
  line += "\xE2\x82\xAC";
  fake::FeedStdIn(line + "\n");
  EXPECT_EQ(CopyAll(), std::vector<std::string>{line});
  EXPECT_EQ(Logged(), "x" + std::string(100000, '\xE9') + "\x80\r\n");
}
#endif

// Windows' streams: nothing is tied, and a line longer than the buffer comes whole in the
// caller's string, with the very read and write calls of the line-by-line copy.
TEST_F(PacedStreamsTest, WindowsStreamsMakeTheCallsOfTheWholeLineCopy) {
  std::string input;
  for (const std::size_t length : {0u, 1u, 125u, 126u, 127u, 128u, 129u, 300u, 1000u}) {
    input += Pattern(length) + (length % 2 ? "\r\n" : "\n") + "\x82\x85\n";
  }
  for (const std::size_t chunk : {7u, 128u}) {
    SCOPED_TRACE("reads of " + std::to_string(chunk));
    // The copy as it was: whole lines, converted, put.
    StartAfresh();
    OpenStreams(kCrLfStyle);
    EXPECT_EQ(StandardInput.Tied[0], nullptr);
    fake::FeedStdIn(input, chunk);
    std::string line;
    std::string converted;
    while (!AtEndOfInput(StandardInput)) {
      GetLine(StandardInput, line);
      SkipLine(StandardInput);
      PutString(StandardOutput, line);
      PutLineEnd(StandardOutput);
      utypes::ConvertText(utypes::kOemToAnsi, line, converted);
      PutString(Log, converted);
      PutLineEnd(Log);
    }
    ASSERT_EQ(FlushStream(StandardOutput), 0);
    ASSERT_EQ(CloseStream(Log), 0);
    const fake::File reader = fake::At(fake::kStdIn);
    const fake::File echo = fake::At(fake::kStdOut);
    const fake::File log = fake::Named(kLogName);

    StartAfresh();
    pieces_.clear();
    OpenStreams(kCrLfStyle);
    fake::FeedStdIn(input, chunk);
    const std::vector<std::string> lines = CopyAll();
    EXPECT_EQ(lines, model::Lines(input));
    for (const Piece& piece : pieces_) EXPECT_TRUE(piece.last);
    ASSERT_EQ(FlushStream(StandardOutput), 0);
    ASSERT_EQ(CloseStream(Log), 0);
    EXPECT_EQ(fake::At(fake::kStdIn).read_sizes, reader.read_sizes);
    EXPECT_EQ(fake::At(fake::kStdOut).writes, echo.writes);
    EXPECT_EQ(fake::Named(kLogName).writes, log.writes);
    for (const uint32_t size : reader.read_sizes) EXPECT_EQ(size, fake::kWindowsBufferSize);
  }
}

}  // namespace
}  // namespace runtime
