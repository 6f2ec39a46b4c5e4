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
  // Writing past the file-size limit must become an error code and the program's own failure
  // path, never a core; a closed pipe is the end of the run (CatchInterrupts).
  std::signal(SIGXFSZ, SIG_IGN);
  posix::CatchInterrupts();
}

void ExitProcess(int32_t code) {
  // After an interrupt, pipes, terminals and FIFOs get their bytes last, once every regular
  // file has them.
  posix::WriteOutDeferred();
  // A run that failed says so with its exit code, interrupted or not.
  if (code == 0) posix::EndByInterrupt();
  std::exit(code);
}

int32_t TakeLostOutputError() {
  return posix::TakeLostOutputError();
}

}  // namespace platform
