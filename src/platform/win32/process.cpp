// The start and the end of a Windows process.
#include "../platform.hpp"
#include "windows.hpp"

namespace platform {

void StartProcess(int, char**) {}

void ExitProcess(int32_t code) {
  ::ExitProcess(static_cast<UINT>(code));
}

// A write into a closed pipe is a failure like any other here.
int32_t TakeLostOutputError() {
  return 0;
}

}  // namespace platform
