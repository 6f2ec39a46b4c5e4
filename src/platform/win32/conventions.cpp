// The conventions of the Windows console: CR LF lines, every "/" argument a switch, no long
// options, the help screen of Windows' commands, the failure message among the echo, and
// names within MAX_PATH.
#include "../platform.hpp"
#include "windows.hpp"

namespace platform {

bool ConsoleLinesEndInCrLf() {
  return true;
}

bool IsPathArgument(std::string_view) {
  return false;
}

LongOption LongOptionOf(std::string_view) {
  return LongOption::None;
}

HelpScreen HelpScreenShown() {
  return HelpScreen::Windows;
}

bool FailuresGoToStandardError() {
  return false;
}

static_assert(MAX_PATH - 1 <= kLongestPathNameAnywhere);
std::size_t LongestPathName() {
  return MAX_PATH - 1;
}

}  // namespace platform
