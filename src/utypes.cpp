// The settings, ConvertText, ParseCommandLine and the help screen.
#include "utypes.hpp"

#include <span>

#include "platform/ascii.hpp"
#include "platform/platform.hpp"
#include "runtime/arguments.hpp"
#include "runtime/check_io.hpp"
#include "runtime/text_stream.hpp"
#include "texts.hpp"

namespace utypes {

bool Silent = false;
bool HelpWanted = false;
bool VersionWanted = false;
std::string LogFileName;
int32_t ReturnCode = 0;

void ReleaseSettings() {
  std::string().swap(LogFileName);
}

void ConvertText(Direction direction, std::string_view source, std::string& target) {
  if (direction == kAnsiToOem) {
    platform::AnsiToConsole(source, target);
  } else {
    platform::ConsoleToAnsi(source, target);
  }
}

void PutConverted(runtime::TextStream& stream, std::string_view piece, bool line_ends,
                  platform::HeldBytes& held) {
  do {
    const std::span<unsigned char> room = runtime::FreeSpace(stream);
    if (room.empty()) return;
    const auto [read, written] = platform::ConsoleToAnsiPiece(
        held, piece, line_ends, reinterpret_cast<char*>(room.data()), room.size());
    piece.remove_prefix(read);
    // A failed write-out drops the rest of the piece, as it drops the rest of a PutBytes.
    if (!runtime::TakeMadeBytes(stream, written)) return;
  } while (!piece.empty() || (line_ends && held.size > 0));
}

namespace {

constexpr char kHelpRequest = '?';
constexpr char kSwitchPrefix = '/';
constexpr char kSilentSwitch = 'S';

// The banner names the program the same way whatever the platform's upper-casing does.
std::string Banner() {
  std::string banner(texts::kProgramName);
  platform::AsciiUpperCase(banner);
  banner.append(" ").append(texts::kVersion).append(" ").append(texts::kNotice);
  return banner;
}

void WriteConverted(std::string_view text) {
  std::string line;
  ConvertText(kAnsiToOem, text, line);
  runtime::PutString(runtime::StandardOutput, line);
  runtime::PutLineEnd(runtime::StandardOutput);
  runtime::CheckIO();
}

void WriteBlankLine() {
  runtime::PutChar(runtime::StandardOutput, ' ');
  runtime::PutLineEnd(runtime::StandardOutput);
  runtime::CheckIO();
}

// The end of the help screen that the platform's users read.
std::span<const std::string_view> HelpEnd() {
  switch (platform::HelpScreenShown()) {
    case platform::HelpScreen::Linux:
      return texts::kLinuxHelpEnd;
    case platform::HelpScreen::Windows:
      break;
  }
  return texts::kWindowsHelpEnd;
}

void WriteHelpLine(std::string_view text) {
  if (text.empty()) {
    WriteBlankLine();
  } else {
    WriteConverted(text);
  }
}

// Switches only set flags and help waits for the end of the walk, so their order is free;
// among the other arguments the first one is the log file name.
void TakeArgument(std::size_t index) {
  std::string argument;
  runtime::ArgumentAt(index, argument);
  switch (platform::LongOptionOf(argument)) {
    case platform::LongOption::Help:
      HelpWanted = true;
      return;
    case platform::LongOption::Version:
      VersionWanted = true;
      return;
    case platform::LongOption::None:
      break;
  }
  std::string upper = argument;
  platform::UpperCase(upper);
  if (upper.empty()) return;
  if (upper.size() == 1 && upper[0] == kHelpRequest) HelpWanted = true;
  if (upper[0] == kSwitchPrefix && !platform::IsPathArgument(argument)) {
    if (upper.size() != 2) return;
    if (upper[1] == kHelpRequest) HelpWanted = true;
    if (upper[1] == kSilentSwitch) Silent = true;
    return;
  }
  if (LogFileName.empty()) LogFileName = argument;
}

}  // namespace

bool ParseCommandLine() {
  const std::size_t count = runtime::ArgumentCount();
  for (std::size_t index = 1; index <= count; ++index) TakeArgument(index);
  // The help screen begins with the version line: asked for both, it is written alone.
  if (HelpWanted) {
    ShowHelp();
    return false;
  }
  if (VersionWanted) {
    ShowVersion();
    return false;
  }
  return true;
}

void ShowVersion() {
  WriteConverted(Banner());
}

void ShowHelp() {
  ShowVersion();
  for (std::string_view text : texts::kHelpHead) WriteHelpLine(text);
  for (std::string_view text : HelpEnd()) WriteHelpLine(text);
}

}  // namespace utypes
