// kelvor's copy stage without its runtime: the same line rules, each line taken into a string
// and converted into a second one by the program's own conversion, the same 128-byte blocks
// and system calls, and nothing else: no stream records and their actions, no pending codes
// asked after every step, no platform layer around the system calls. What it spends is what
// the copy stage's own work costs; what kelvor spends above it is the price of its runtime.
//
//   bare_copy [/S] [log]
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_blocks.hpp"
#include "platform/platform.hpp"
#include "platform/posix/codepage.hpp"
#include "reference.hpp"

namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kFirstPlainByte = 0x20;

struct Input {
  unsigned char bytes[128];
  unsigned cursor = 0;
  unsigned end = 0;
  bool ended = false;  // a read gave nothing: none is made again

  // False at the end of the data.
  bool Refill() {
    if (ended) return false;
    const ssize_t got = read(0, bytes, sizeof bytes);
    cursor = 0;
    end = got > 0 ? static_cast<unsigned>(got) : 0;
    ended = end == 0;
    return !ended;
  }
  bool Buffered() { return cursor < end || Refill(); }
};

// The first byte below 0x20 in [begin, end), a block at a time as kelvor looks for it.
const unsigned char* SkipPlainBytes(const unsigned char* begin, const unsigned char* end) {
  constexpr std::ptrdiff_t kBlock = platform::kByteBlockSize;
  const auto first_low = [](const unsigned char* at) -> std::ptrdiff_t {
    platform::ByteBlock block;
    std::memcpy(&block, at, sizeof block);
    const auto marks = block < kFirstPlainByte;
    uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    if ((halves[0] | halves[1]) == 0) return kBlock;
    return halves[0] != 0 ? platform::FirstMarkedByte(halves[0])
                          : 8 + platform::FirstMarkedByte(halves[1]);
  };
  if (end - begin < kBlock) {
    return std::find_if(begin, end, [](unsigned char b) { return b < kFirstPlainByte; });
  }
  const unsigned char* const last = end - kBlock;
  for (; begin < last; begin += kBlock) {
    if (const std::ptrdiff_t at = first_low(begin); at != kBlock) return begin + at;
  }
  return last + first_low(last);
}

const unsigned char* FindLineControl(const unsigned char* begin, const unsigned char* end) {
  for (;; ++begin) {
    begin = SkipPlainBytes(begin, end);
    if (begin == end || *begin == kLf || *begin == kCr) return begin;
  }
}

// LF or CR LF ends the line and is left for SkipLineEnd, another CR is dropped; 0x1A is
// content, as on Linux.
void TakeLine(Input& input, std::string& line) {
  line.clear();
  while (input.Buffered()) {
    const unsigned char* run = input.bytes + input.cursor;
    const unsigned char* end = input.bytes + input.end;
    const unsigned char* stop = FindLineControl(run, end);
    line.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(stop - run));
    input.cursor = static_cast<unsigned>(stop - input.bytes);
    if (stop == end) continue;
    if (*stop == kLf) return;
    ++input.cursor;
    if (stop + 1 != end && stop[1] == kLf) return;
  }
}

// Through the next LF.
void SkipLineEnd(Input& input) {
  while (input.Buffered()) {
    if (input.bytes[input.cursor++] == kLf) return;
  }
}

// The echo's lines end in LF, the log's in CR LF.
void WriteLine(bench::OutputBlock& output, const std::string& line, std::string_view line_end) {
  output.Put(line.data(), static_cast<unsigned>(line.size()));
  output.Put(line_end.data(), static_cast<unsigned>(line_end.size()));
  if (output.line_by_line) output.Drain();
}

}  // namespace

int main(int argc, char** argv) {
  platform::posix::UseConsoleCharset(platform::posix::CharsetFromEnvironment());
  bench::Outputs outputs = bench::OpenOutputs(argc, argv);
  Input input;
  std::string line;
  std::string log_line;
  while (input.Buffered()) {
    TakeLine(input, line);
    SkipLineEnd(input);
    if (!outputs.silent) WriteLine(outputs.out, line, "\n");
    platform::ConsoleToAnsi(line, log_line);
    WriteLine(outputs.log, log_line, "\r\n");
  }
  return outputs.Close() ? 0 : 1;
}
