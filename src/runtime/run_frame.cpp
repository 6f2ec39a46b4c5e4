// The modules' start-up and shutdown steps, the last-resort handler and EndProcess.
#include "run_frame.hpp"

#include <exception>
#include <iterator>

#include "../platform/platform.hpp"
#include "failure_machinery.hpp"
#include "failure_report.hpp"
#include "text_stream.hpp"

namespace runtime {
namespace {

constexpr ModuleSteps kRuntimeModules[] = {
    {StartStreamCore, ShutDownStreamCore},
    {StartFailureMachinery, ShutDownFailureMachinery},
};

// The program's modules, which follow the runtime's; the caller keeps them, since RunProgram
// never returns to it.
std::span<const ModuleSteps> ProgramModules;
// How many modules' start-up has begun, the runtime's first, then the program's: no copy of
// them and no limit, since the end of the process must not need memory.
std::size_t StartedCount = 0;

const ModuleSteps& ModuleAt(std::size_t position) {
  if (position < std::size(kRuntimeModules)) return kRuntimeModules[position];
  return ProgramModules[position - std::size(kRuntimeModules)];
}

// Counted before its start-up runs, so that a start-up that fails half-way is still shut down.
void StartUp(const ModuleSteps& module) {
  ++StartedCount;
  if (module.StartUp != nullptr) module.StartUp();
}

// Each runs once, even if the process ends again from within one of them.
void ShutDownAll() {
  while (StartedCount > 0) {
    const ModuleSteps& module = ModuleAt(--StartedCount);
    if (module.ShutDown != nullptr) module.ShutDown();
  }
}

std::terminate_handler PreviousTerminate = nullptr;

// Runs once every clean-up block has run: the report comes after what they wrote. It is also
// the handler of a failure that the language could not carry to it (thrown through code that
// cannot pass it on): that one still gets its report and exit code 1, though the clean-ups
// between are lost.
[[noreturn]] void LastResortHandler() {
  ReportFailure(std::current_exception());
  EndProcess(1);
}

}  // namespace

void RunProgram(void (*main_program)(), std::span<const ModuleSteps> program_modules) {
  PreviousTerminate = std::set_terminate(LastResortHandler);
  ProgramModules = program_modules;
  try {
    for (const ModuleSteps& module : kRuntimeModules) StartUp(module);
    for (const ModuleSteps& module : program_modules) StartUp(module);
    main_program();
  } catch (...) {
    LastResortHandler();
  }
  EndProcess(0);
}

void EndProcess(int32_t code) {
  const int32_t exit_status = code;
  ShutDownAll();
  std::set_terminate(PreviousTerminate);
  platform::ExitProcess(exit_status);
}

}  // namespace runtime
