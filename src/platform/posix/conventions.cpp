// What Linux users expect of a console program: lines that end in LF, absolute paths that
// begin with "/", --help and --version, a help screen that speaks of them, failures told on
// standard error, and paths as long as the system takes.
#include <climits>

#include "../platform.hpp"

namespace platform {

bool ConsoleLinesEndInCrLf() {
  return false;
}

// "/S" and "/?" are switches; "/var/tmp/x.log" and "//x.log" name files.
bool IsPathArgument(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '/' &&
         argument.find('/', 1) != std::string_view::npos;
}

LongOption LongOptionOf(std::string_view argument) {
  if (argument == "--help") return LongOption::Help;
  if (argument == "--version") return LongOption::Version;
  return LongOption::None;
}

HelpScreen HelpScreenShown() {
  return HelpScreen::Linux;
}

// Standard output carries the echo alone, so that a failure cannot pass for a line of input.
bool FailuresGoToStandardError() {
  return true;
}

static_assert(PATH_MAX - 1 <= kLongestPathNameAnywhere);
std::size_t LongestPathName() {
  return PATH_MAX - 1;
}

}  // namespace platform
