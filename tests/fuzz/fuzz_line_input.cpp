// Line input against the plain model of the line rules: any bytes, delivered in reads of any
// size from 1 to 128, give the model's lines in either style (CR LF, where 0x1A ends the text,
// and LF, where it is content), and the input ends where the model says, with no read beyond
// that point. Both ways of taking lines are checked: whole (GetLine, SkipLine) and in pieces as
// the program takes them (TakeLinePiece), with Windows' streams (128 bytes, lines whole) and
// with output keeping pace (runs in place, outputs written out before a read after a short one)
// in Linux's 64 KiB buffers and in 128-byte ones, where reads fill the buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_os.hpp"
#include "fresh_runtime.hpp"
#include "line_model.hpp"
#include "platform/posix/codepage.hpp"
#include "runtime/line_input.hpp"
#include "runtime/text_stream.hpp"
#include "utypes.hpp"

namespace {

using runtime::StandardInput;
using runtime::StandardOutput;

void Require(bool holds) {
  if (!holds) std::abort();
}

// The bytes, and the reads that deliver them: the read sizes come from the end of the fuzz
// input, the bytes from its front.
struct Delivery {
  std::string data;
  std::vector<std::size_t> read_ends;  // where each read's bytes end in `data`
};

Delivery Deliver(FuzzedDataProvider& provider) {
  Delivery delivery;
  auto& reads = fake::At(fake::kStdIn).reads;
  while (provider.remaining_bytes() > 0) {
    const auto read_size = provider.ConsumeIntegralInRange<std::size_t>(1, 128);
    const std::string chunk = provider.ConsumeBytesAsString(read_size);
    if (chunk.empty()) break;
    reads.push_back({chunk});
    delivery.data += chunk;
    delivery.read_ends.push_back(delivery.data.size());
  }
  return delivery;
}

// The reads the input needs to reach `end`: the one that holds the ending 0x1A, or every read
// and then the empty one that tells the end of the data.
std::size_t ReadsThrough(const Delivery& delivery, std::size_t end) {
  if (end == delivery.data.size()) return delivery.read_ends.size() + 1;
  std::size_t reads = 0;
  while (delivery.read_ends[reads] <= end) ++reads;
  return reads + 1;
}

// The streams' sizes and pacing a run of the pieces answers.
struct Streams {
  uint32_t buffer_size;
  bool keeps_pace;
  platform::posix::ConsoleCharset charset;
};
constexpr Streams kStreams[] = {
    {fake::kWindowsBufferSize, false, platform::posix::ConsoleCharset::Cp850},
    {platform::kLargestStreamBuffer, true, platform::posix::ConsoleCharset::Utf8},
    {fake::kWindowsBufferSize, true, platform::posix::ConsoleCharset::Utf8},
};

runtime::TextStream Log;
constexpr const char* kLogName = "fuzz.log";

struct Watch {
  std::size_t reads, echo_writes, log_writes;
  uint32_t data_end;
};

Watch Now() {
  return {fake::At(fake::kStdIn).read_sizes.size(), fake::At(fake::kStdOut).writes.size(),
          fake::Named(kLogName).writes.size(), StandardInput.DataEnd};
}

// After a step of the copy loop that read where output keeps pace: a read after a short one
// found both outputs written out, one after a full one wrote nothing. A step reads once, but
// for the rest of a line that 0x1A cut short in CR LF style, skipped through as many reads as
// it takes.
void CheckTie(const Watch& before, bool keeps_pace, uint16_t style) {
  const Watch after = Now();
  if (!keeps_pace || after.reads == before.reads) return;
  if (after.reads > before.reads + 1) {
    Require(style == runtime::kCrLfStyle);
    return;
  }
  if (before.data_end < StandardInput.Capacity) {
    Require(StandardOutput.Cursor == 0 && Log.Cursor == 0);
  } else {
    Require(after.echo_writes == before.echo_writes && after.log_writes == before.log_writes);
  }
}

// The copy loop of the program over the delivered bytes: each piece echoed and converted into
// the log, every line compared with the model's.
void CopyInPieces(const Delivery& delivery, uint16_t style, const Streams& streams) {
  support::ResetRuntime();
  fake::buffer_size = streams.buffer_size;
  fake::keeps_pace = streams.keeps_pace;
  platform::posix::UseConsoleCharset(streams.charset);
  for (std::size_t from = 0; const std::size_t to : delivery.read_ends) {
    fake::At(fake::kStdIn).reads.push_back({delivery.data.substr(from, to - from)});
    from = to;
  }
  runtime::BindStream(StandardInput, "");
  StandardInput.StyleBits = style;
  Require(runtime::OpenInput(StandardInput) == 0);
  runtime::BindStream(StandardOutput, "");
  StandardOutput.StyleBits = 0;
  Require(runtime::OpenOutput(StandardOutput) == 0);
  runtime::BindStream(Log, kLogName);
  Log.StyleBits = runtime::kCrLfStyle;
  Require(runtime::OpenOutput(Log) == 0);
  runtime::TieOutputs(StandardInput, StandardOutput, Log);

  std::size_t end = 0;
  const std::vector<std::string> expected =
      model::Lines(delivery.data, &end, style == runtime::kCrLfStyle);
  std::size_t count = 0;
  std::string whole;
  platform::HeldBytes held;
  for (;;) {
    Watch before = Now();
    const bool at_end = runtime::AtEndOfInput(StandardInput);
    CheckTie(before, streams.keeps_pace, style);
    if (at_end) break;
    Require(count < expected.size());
    std::string line;
    for (;;) {
      before = Now();
      const runtime::LinePiece piece = runtime::TakeLinePiece(StandardInput, whole);
      CheckTie(before, streams.keeps_pace, style);
      Require(runtime::PeekPendingIOError() == 0);
      // Where output keeps pace a piece lies in the input's buffer, but for a last run that
      // 0x1A cut short in CR LF style, kept aside while the rest of its line is passed over;
      // elsewhere a line is one piece, in place or gathered whole.
      const auto* at = reinterpret_cast<const unsigned char*>(piece.bytes.data());
      const bool in_place =
          at >= StandardInput.Storage &&
          at + piece.bytes.size() <= StandardInput.Storage + StandardInput.Capacity;
      const bool kept_aside = !streams.keeps_pace || (style == runtime::kCrLfStyle && piece.last);
      Require(piece.bytes.empty() || in_place ||
              (kept_aside && piece.bytes.data() == whole.data()));
      Require(piece.last || streams.keeps_pace);
      line += piece.bytes;
      runtime::PutBytes(StandardOutput, piece.bytes.data(), piece.bytes.size());
      if (piece.last) runtime::PutLineEnd(StandardOutput);
      utypes::PutConverted(Log, piece.bytes, piece.last, held);
      if (piece.last) runtime::PutLineEnd(Log);
      Require(runtime::PeekPendingIOError() == 0);
      if (piece.last) break;
    }
    Require(line == expected[count++]);
  }
  Require(count == expected.size());
  Require(held.size == 0);
  Require(!streams.keeps_pace || style == runtime::kCrLfStyle || whole.empty());
  const std::vector<uint32_t>& asked = fake::At(fake::kStdIn).read_sizes;
  Require(asked.size() == ReadsThrough(delivery, end));
  for (const uint32_t read_size : asked) Require(read_size == streams.buffer_size);

  // The echo is the lines, the log each one converted whole.
  Require(runtime::FlushStream(StandardOutput) == 0 && runtime::CloseStream(Log) == 0);
  std::string echo, log, converted;
  for (const std::string& line : expected) {
    echo += line + "\n";
    platform::ConsoleToAnsi(line, converted);
    log += converted + "\r\n";
  }
  Require(fake::At(fake::kStdOut).Written() == echo);
  Require(fake::Named(kLogName).Written() == log);
  Require(runtime::TakePendingIOError() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider provider(bytes, size);
  // The style is the input's to choose, not the build's: both run on every build (the last
  // byte even, as most seeds end, for CR LF).
  const uint16_t style = provider.ConsumeBool() ? 0 : runtime::kCrLfStyle;
  support::ResetRuntime();
  runtime::BindStream(StandardInput, "");
  StandardInput.StyleBits = style;
  Require(runtime::OpenInput(StandardInput) == 0);
  const Delivery delivery = Deliver(provider);

  std::vector<std::string> lines;
  std::string line;
  while (!runtime::AtEndOfInput(StandardInput)) {
    runtime::GetLine(StandardInput, line);
    runtime::SkipLine(StandardInput);
    lines.push_back(line);
  }
  std::size_t end = 0;
  Require(lines == model::Lines(delivery.data, &end, style == runtime::kCrLfStyle));
  // The end is kept: asking again reads nothing more.
  Require(runtime::AtEndOfInput(StandardInput));
  Require(runtime::NextByte(StandardInput) == runtime::kInputEnd);
  const std::vector<uint32_t>& asked = fake::At(fake::kStdIn).read_sizes;
  Require(asked.size() == ReadsThrough(delivery, end));
  for (const uint32_t read_size : asked) Require(read_size == 128);
  Require(runtime::TakePendingIOError() == 0);

  for (const Streams& streams : kStreams) CopyInPieces(delivery, style, streams);
  return 0;
}
