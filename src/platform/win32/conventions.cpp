// The conventions of the Windows console: CR LF lines, every "/" argument a switch, and no
// long options.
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

}  // namespace platform
