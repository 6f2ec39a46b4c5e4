// kelvor's copy stage without its runtime: the same line rules, each line taken into a string
// and converted into a second one by the program's own conversion, the same 128-byte blocks
// and system calls, and nothing else: no stream records and their actions, no pending codes
// asked after every step, no platform layer around the system calls. What it spends is what
// the copy stage's own work costs; what kelvor spends above it is the price of its runtime.
//
//   bare_copy [/S] [log]
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/posix/codepage.hpp"
#include "reference.hpp"
#include "runtime/line_scan.hpp"

namespace {

using runtime::kEndOfText;
using runtime::kLf;
using runtime::line_scan::FindLineControl;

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

// LF or CR LF ends the line and is left for SkipLineEnd, another CR is dropped; 0x1A, where
// the scan stops too, is content, as on Linux.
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
    if (*stop == kEndOfText) {
      line.push_back(static_cast<char>(kEndOfText));
      continue;
    }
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
