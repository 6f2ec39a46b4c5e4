// kelVOR: echoes standard input line by line and keeps an ANSI copy of every line, ended by
// CR LF, in a log file.
#include <string>

#include "platform/platform.hpp"
#include "runtime/check_io.hpp"
#include "runtime/failure_report.hpp"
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

// The console's bytes of a stored text, put after `line`.
void AppendConverted(std::string& line, std::string_view ansi) {
  std::string converted;
  ConvertText(kAnsiToOem, ansi, converted);
  line += converted;
}

// Why a stream failed: the text of its error number, or the number itself.
std::string ErrorTextOf(int32_t code) {
  for (const texts::ErrorText& row : texts::kErrorTexts) {
    if (row.code == code) return std::string(row.text);
  }
  return std::string(texts::kOtherError) + std::to_string(code);
}

// The log by its name as given, whose bytes are the console's already, or a standard stream by
// its name. No stream noted: the copy failed reading standard input.
void AppendWhatFailed(std::string& line) {
  if (FailedStream == &LogFile) {
    line += LogFileName;
    return;
  }
  AppendConverted(line, FailedStream == &StandardOutput ? texts::kStandardOutputName
                                                        : texts::kStandardInputName);
}

// "kelVOR: build.log: " and the error's text for a stream's failure; any other failure gives
// its own message, lower-cased at its start as a message after a program's name is.
std::string ReasonLine(const Exception& failure) {
  std::string line;
  AppendConverted(line, std::string(texts::kProgramName) + ": ");
  if (const auto* io_failure = dynamic_cast<const EInOutError*>(&failure)) {
    AppendWhatFailed(line);
    AppendConverted(line, ": " + ErrorTextOf(io_failure->IOCode));
  } else {
    std::string message = failure.MessageText;
    if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z') message[0] += 'a' - 'A';
    AppendConverted(line, message);
  }
  return line;
}

// The one message, among the echo; or where the platform's users look for failures, on
// standard error with a second line that says what failed and why.
void TellFailure() {
  if (!platform::FailuresGoToStandardError()) {
    ConvertText(kAnsiToOem, texts::kFailureMessage, ConsoleLine);
    WriteLine(StandardOutput, ConsoleLine);
    return;
  }
  const Failure failure = FailureOf(std::current_exception());
  const std::string_view line_end = LineEndOf(DefaultStyleBits());
  std::string lines;
  AppendConverted(lines, texts::kFailureMessage);
  lines += line_end;
  lines += ReasonLine(failure.Object());
  lines += line_end;
  WriteToStandardError({lines});
}

void FailIfOutputLost() {
  if (const int32_t code = platform::TakeLostOutputError(); code != 0) {
    FailedStream = &StandardOutput;
    SetPendingIOError(code);
    CheckIO();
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
    // Standard output's reader left: the log is whole, but where the run may not end by that
    // signal, it ends in failure.
    FailIfOutputLost();
  } catch (...) {
    ReturnCode = 1;
    TellFailure();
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
