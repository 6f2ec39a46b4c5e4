// The settings of a run, the code-page conversion, and the meaning of the command line. The
// name is the unit's own from the first version of the program: the program's types and
// utilities, beside the driver in kelvor.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "runtime/text_stream.hpp"

namespace utypes {

extern bool Silent;
extern bool HelpWanted;
extern bool VersionWanted;
extern std::string LogFileName;
extern int32_t ReturnCode;

// Stored texts go to the console ANSI to OEM; input lines go to the log OEM to ANSI.
enum class Direction : uint8_t { AnsiToOem = 0, OemToAnsi = 1 };
inline constexpr Direction kAnsiToOem = Direction::AnsiToOem;
inline constexpr Direction kOemToAnsi = Direction::OemToAnsi;

// The shutdown step of the settings: gives back the log file's name.
void ReleaseSettings();

// A converted copy of `source` in `target`: of the same length in a single-byte code page; a
// UTF-8 console's text gives one byte per character.
void ConvertText(Direction direction, std::string_view source, std::string& target);

// A piece of an input line converted OEM to ANSI straight into `stream`'s buffer, written out
// as PutBytes writes out the bytes it puts. `held` carries a character that the line's next
// piece completes; `line_ends` says there is none.
void PutConverted(runtime::TextStream& stream, std::string_view piece, bool line_ends,
                  platform::HeldBytes& held);

// Fills the settings from the command line; false when the help screen or the version has
// been written and the copy stage is not to run. No argument is ever refused.
bool ParseCommandLine();

// Writes the help screen to standard output; a failing write raises.
void ShowHelp();
// Writes the first line of the help screen, which names the program and its version.
void ShowVersion();

}  // namespace utypes
