// What Linux users expect of a console program: lines that end in LF, absolute paths that
// begin with "/", --help and --version, and a help screen that speaks of them.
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

}  // namespace platform
