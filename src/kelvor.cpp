// kelVOR: echoes standard input line by line and keeps an ANSI copy of every line, ended by
// CR LF, in a log file.
#include <string>

#include "platform/platform.hpp"
#include "runtime/check_io.hpp"
#include "runtime/failures.hpp"
#include "runtime/line_input.hpp"
#include "runtime/run_frame.hpp"
#include "runtime/text_stream.hpp"
#include "test_hook.hpp"
#include "texts.hpp"
#include "utypes.hpp"

namespace {

using namespace runtime;
using namespace utypes;

TextStream LogFile;
// A line that does not lie whole in the input buffer, where it is gathered whole.
std::string CurrentLine;
// The bytes of a character that the next piece of the line completes.
platform::HeldBytes HeldForLog;
std::string ConsoleLine;

void WriteLine(TextStream& stream, std::string_view line) {
  PutBytes(stream, line.data(), line.size());
  PutLineEnd(stream);
  CheckIO();
}

// A piece of a line goes to the echo as it is and to the log converted; the line's last piece
// takes the line ends with it.
void PassOn(const LinePiece& piece) {
  if (!Silent) {
    PutBytes(StandardOutput, piece.bytes.data(), piece.bytes.size());
    if (piece.last) PutLineEnd(StandardOutput);
    CheckIO();
  }
  PutConverted(LogFile, piece.bytes, piece.last, HeldForLog);
  if (piece.last) PutLineEnd(LogFile);
  CheckIO();
}

// A read that fails inside a line already handed on in part: that part ends as a line of its
// own, so both outputs still end in whole lines, and the failure goes on.
void EndLineBefore(int32_t read_failure) {
  PassOn({{}, true});
  SetPendingIOError(read_failure);
}

void CopyLine() {
  for (bool begun = false;; begun = true) {
    const LinePiece piece = TakeLinePiece(StandardInput, CurrentLine);
    if (begun && PeekPendingIOError() != 0) EndLineBefore(TakePendingIOError());
    CheckIO();
    PassOn(piece);
    if (piece.last) return;
  }
}

void CopyLines() {
  for (;;) {
    const bool at_end = AtEndOfInput(StandardInput);
    CheckIO();
    if (at_end) return;
    CopyLine();
    kelvor::RunTestHook(kelvor::HookPoint::LineCopied);
  }
}

// Every failure in here, whatever its class, ends in the one message and exit code 1.
void CopyStage() {
  try {
    // Opened before the first line is read: an empty input still leaves an empty file, and
    // a name that cannot be created fails before any input is consumed.
    OpenOutput(LogFile);
    CheckIO();
    // Where the platform keeps output in pace with input, a slow command's lines reach the
    // echo and the log as soon as they are read.
    TieOutputs(StandardInput, StandardOutput, LogFile);
    Protect(CopyLines, [] {
      CloseStream(LogFile);
      CheckIO();
    });
  } catch (...) {
    ReturnCode = 1;
    ConvertText(kAnsiToOem, texts::kFailureMessage, ConsoleLine);
    WriteLine(StandardOutput, ConsoleLine);
  }
}

// A function of its own, never inlined: a failure it leaves is located in it.
[[gnu::noinline]] void RunSequence() {
  Protect(
      [] {
        BindStream(StandardInput, "");
        OpenInput(StandardInput);
        CheckIO();
        BindStream(StandardOutput, "");
        OpenOutput(StandardOutput);
        CheckIO();
        if (!ParseCommandLine()) return;
        if (LogFileName.empty()) LogFileName = texts::kDefaultLogFileName;
        BindStream(LogFile, LogFileName);
        // The log is a Windows file on every platform: its lines end in CR LF whatever the
        // console's do.
        LogFile.StyleBits = kCrLfStyle;
        CopyStage();
        kelvor::RunTestHook(kelvor::HookPoint::CopyStageDone);
      },
      [] {
        CloseStream(StandardInput);
        CheckIO();
        CloseStream(StandardOutput);
        CheckIO();
      });
  EndProcess(ReturnCode);
}

// UTypes has no start-up work: its settings hold their start values from the beginning.
constexpr ModuleSteps kProgramModules[] = {{nullptr, ReleaseSettings}};

}  // namespace

int main(int argc, char** argv) {
  platform::StartProcess(argc, argv);
  RunProgram(RunSequence, kProgramModules);
}
