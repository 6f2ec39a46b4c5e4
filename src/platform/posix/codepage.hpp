// The console character set every conversion of the Linux back end uses.
#pragma once

#include <cstddef>
#include <string_view>

#include "console_charset.hpp"

namespace platform::posix {

// Chosen once at start-up; until then the console speaks code page 850.
void UseConsoleCharset(ConsoleCharset charset);

// ConsoleToAnsi into a fixed area, for the last-resort report: `out` has room for the source's
// length and does not overlap it. Answers the length written, never more than the source's.
std::size_t ConsoleToAnsiAt(std::string_view source, char* out);

}  // namespace platform::posix
