// The start and the end of a Linux process: arguments, character set, signals, exit.
#include <csignal>
#include <cstdlib>

#include "../platform.hpp"
#include "codepage.hpp"
#include "command_line.hpp"
#include "interrupts.hpp"

namespace platform {

void StartProcess(int argc, char** argv) {
  posix::RecordArguments(argc, argv);
  // Decided once, before any text is converted.
  posix::UseConsoleCharset(posix::CharsetFromEnvironment());
  // Writing into a closed pipe or past the file-size limit must become an error code and the
  // program's own failure path, never a silent death or a core.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  posix::CatchInterrupts();
}

void ExitProcess(int32_t code) {
  // A run that failed says so with its exit code, interrupted or not.
  if (code == 0) posix::EndByInterrupt();
  std::exit(code);
}

}  // namespace platform
