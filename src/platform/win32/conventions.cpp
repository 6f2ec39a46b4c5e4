// The conventions of the Windows console: CR LF lines, every "/" argument a switch, no long
// options, and the help screen of Windows' commands.
#include "../platform.hpp"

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

}  // namespace platform
