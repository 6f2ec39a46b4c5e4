// The one interface between kelVOR and the operating system. Each back end (posix/, win32/)
// answers in the runtime's own terms: handles, Windows error numbers, code-page conversion,
// the command line, and the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// A file descriptor on Linux, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

enum class StdHandle { Input, Output, Error };

// What a handle is, as far as buffering is concerned: a device that shows its lines as they
// come is written out at every line end. On Windows that is every character device (a console,
// NUL); on Linux a terminal only, since other devices (/dev/null) gain nothing from it.
enum class HandleKind { Unknown, Char, Other };

// Windows error numbers, the common currency of every back end.
namespace error {
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kPathNotFound = 3;
inline constexpr int32_t kTooManyOpenFiles = 4;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kInvalidHandle = 6;
inline constexpr int32_t kWriteProtect = 19;
inline constexpr int32_t kGenFailure = 31;
inline constexpr int32_t kSharingViolation = 32;
inline constexpr int32_t kInvalidParameter = 87;
inline constexpr int32_t kBrokenPipe = 109;
inline constexpr int32_t kDiskFull = 112;
inline constexpr int32_t kFilenameTooLong = 206;
inline constexpr int32_t kFileTooLarge = 223;
inline constexpr int32_t kNoData = 232;
// A folder where a file is wanted. Windows itself refuses one with kAccessDenied; Linux, which
// tells the two apart, answers this.
inline constexpr int32_t kDirectoryNotSupported = 336;
inline constexpr int32_t kIoDevice = 1117;
inline constexpr int32_t kCantResolveFilename = 1921;
// The log would be the very file of a standard stream (input, output or error). Windows has no
// number for it: this one lies in the range it leaves to programs (bit 29 set).
inline constexpr int32_t kSameFileAsStandardStream = 0x20000001;
}  // namespace error

// Called first thing in main: process-wide settings the runtime relies on. On Linux a write
// past the file-size limit comes back as an error code, not as a signal, and an interrupt
// (SIGINT, SIGTERM, SIGHUP), a hang-up of the input's terminal or the reader of standard
// output gone (a closed pipe) ends standard input where it stands, so that the run ends as at
// the end of its data. From then on standard output drops what its reader no longer takes,
// regular files are written at once and pipes, terminals and FIFOs get their bytes at the
// end of the process, where a further interrupt ends a wait on them. An interrupt while a log
// is being opened ends the process at once: nothing has been read.
void StartProcess(int argc, char** argv);
// Ends the process with `code`. On Linux, after an interrupt (or standard output's reader
// gone: SIGPIPE), a run that ended well ends by that signal instead, so that its caller sees
// it interrupted.
[[noreturn]] void ExitProcess(int32_t code);
// error::kNoData once, when standard output's reader left while the process was started with
// SIGPIPE ignored: the run then ends as a failure. 0 otherwise, and always on Windows, where a
// write into a closed pipe fails as any other.
int32_t TakeLostOutputError();

// Conventions of the platform's users, answered as facts.
// The line end of the console streams: CR LF on Windows (where 0x1A ends text read from
// them), LF alone on Linux (where 0x1A is a byte like any other).
bool ConsoleLinesEndInCrLf();
// An argument that begins with the switch prefix "/" and is a path all the same: on Linux,
// one that holds a further "/" (an absolute path); never on Windows.
bool IsPathArgument(std::string_view argument);
// The long options that every program answers on the platform: --help and --version on
// Linux, none on Windows.
enum class LongOption { None, Help, Version };
LongOption LongOptionOf(std::string_view argument);
// The help screen the platform's users read: Windows' commands and file names, or Linux's
// with absolute paths, the long options and a quoted "?".
enum class HelpScreen { Windows, Linux };
HelpScreen HelpScreenShown();
// Where the copy stage's failure message goes: standard output on Windows; standard error on
// Linux, followed there by a line that says what failed and why.
bool FailuresGoToStandardError();
// The longest file name, in bytes, the system takes: 259 on Windows (MAX_PATH with its zero
// byte), 4095 on Linux (PATH_MAX with its zero byte). A longer name is refused, never cut short.
std::size_t LongestPathName();
inline constexpr std::size_t kLongestPathNameAnywhere = 4095;

// The calls below that can fail answer a Windows error number, 0 for success.

// The size of a stream's buffer, and so of its reads and writes: 128 bytes on Windows, 64 KiB on
// Linux, where one read empties a full pipe and one write fills an empty one.
uint32_t StreamBufferSize();
inline constexpr uint32_t kLargestStreamBuffer = 64 * 1024;
// Whether output keeps pace with its input: before a read that may wait, what was read is
// written out, and a line longer than the buffer goes on in pieces as it is read. Linux does;
// on Windows lines are taken whole and written out when the buffers fill.
bool OutputKeepsPace();

// A missing standard handle is no failure here: its kind is then Unknown. A failed call leaves
// kInvalidHandle in `handle`.
int32_t GetStdHandle(StdHandle which, Handle& handle);
// Creates or truncates a file for writing that other processes may read while it is open, but
// not write: a file that another writer holds is refused (error::kSharingViolation) and left
// as it is.
int32_t CreateForWriting(const char* name, Handle& handle);
HandleKind KindOf(Handle handle);
// One read of at most `size` bytes; `got` == 0 is the end of the data. A pipe whose writer is
// gone may answer error::kBrokenPipe instead (Windows does), which is the end all the same.
int32_t ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t& got);
// All `size` bytes or a failure.
int32_t WriteFile(Handle handle, const void* buffer, uint32_t size);
int32_t CloseHandle(Handle handle);

// A hint for a block the program has just been given: a very large one (a line of many
// megabytes) is backed by large pages where the system has them, so that filling it takes a
// page fault per 2 MiB rather than per 4 KiB. Never fails; the block stays the allocator's.
void PrepareLargeBlock(void* block, std::size_t size);

// Code-page conversion between the Windows-1252 texts and the console's character set.
void AnsiToConsole(std::string_view source, std::string& target);
void ConsoleToAnsi(std::string_view source, std::string& target);

// The bytes of a character that a line's next piece may complete: a UTF-8 console's
// conversion holds them back (at most three); a single-byte code page never does.
struct HeldBytes {
  unsigned char bytes[4];
  uint8_t size = 0;
};
// A line converted to ANSI a piece at a time, straight into `out`, as much as its `room` takes:
// every character gives one byte. Answers the bytes of the piece read (held ones included) and
// the bytes written. With `line_ends`, nothing is held back: an unfinished character is
// ill-formed there.
struct Converted {
  std::size_t read;
  std::size_t written;
};
Converted ConsoleToAnsiPiece(HeldBytes& held, std::string_view piece, bool line_ends, char* out,
                             std::size_t room);

// The program's arguments as the back end keeps them. Windows keeps the raw command line, which
// the runtime cuts itself, stepping from character to character of the ANSI code page (a
// double-byte character is never split). Linux hands them over already split, argv[0] first,
// and they are used unchanged.
using CharStep = std::size_t (*)(std::string_view line, std::size_t position);
struct RawCommandLine {
  std::string_view line;
  CharStep step = nullptr;  // nullptr: one byte is one character
};
using ArgumentList = std::span<const char* const>;
using CommandLine = std::variant<RawCommandLine, ArgumentList>;
CommandLine ProgramCommandLine();

// Upper-cases `text` in place, keeping its length.
void UpperCase(std::string& text);

// Copies the text of a string-table id into `buffer`, at most size - 1 bytes and a zero byte;
// the result is the length copied, 0 for an unknown id. Fixed areas, no allocation.
std::size_t LoadText(uint32_t id, char* buffer, std::size_t size);

// The module (program or shared library) that holds `address`: its path in ANSI into `path`, at
// most size - 1 bytes and a zero byte (a longer path keeps its end, so that the file name stays
// whole), and its load address into `base`. The result is the path's length, 0 when no
// module holds the address.
std::size_t ModuleOf(const void* address, char* path, std::size_t size, const void*& base);
// The program's own path, in the same way.
std::size_t OwnModulePath(char* path, std::size_t size);
// A module's file name begins after the last separator of its path.
bool IsPathSeparator(char byte);

// Processor faults in Windows' terms, the common currency of every back end, so that one table
// turns them into failure objects.
namespace fault {
inline constexpr uint32_t kAccessViolation = 0xC0000005;
inline constexpr uint32_t kIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t kFltDenormalOperand = 0xC000008D;
inline constexpr uint32_t kFltDivideByZero = 0xC000008E;
inline constexpr uint32_t kFltInexactResult = 0xC000008F;
inline constexpr uint32_t kFltInvalidOperation = 0xC0000090;
inline constexpr uint32_t kFltOverflow = 0xC0000091;
inline constexpr uint32_t kFltStackCheck = 0xC0000092;
inline constexpr uint32_t kFltUnderflow = 0xC0000093;
inline constexpr uint32_t kIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kIntOverflow = 0xC0000095;
inline constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
inline constexpr uint32_t kStackOverflow = 0xC00000FD;
inline constexpr uint32_t kControlCExit = 0xC000013A;
// What Windows reports for a C++ exception that no handler of the program knows.
inline constexpr uint32_t kForeignException = 0xE06D7363;
// The first information value of an access violation.
inline constexpr uintptr_t kRead = 0;
inline constexpr uintptr_t kWrite = 1;
inline constexpr uintptr_t kExecute = 8;
}  // namespace fault

// A fault as the back end delivers it: thrown as a C++ exception from the faulting
// instruction, so that clean-ups and handlers take it like any other failure.
struct FaultRecord {
  uint32_t Code;
  uintptr_t Information[2];  // access violation: fault::kRead/kWrite/kExecute, data address
  const void* Address;       // the faulting instruction
};

// From now on the faults of this thread come as FaultRecord; console interrupts are not
// faults (see StartProcess).
void CatchPlatformFaults();
// Back to the platform's own handling of faults.
void ReleasePlatformFaults();

}  // namespace platform
