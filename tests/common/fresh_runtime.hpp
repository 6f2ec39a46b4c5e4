// The runtime as a process starts it, for every test and fuzz run that needs a clean start.
#pragma once

#include "fake_modules.hpp"
#include "fake_os.hpp"
#include "runtime/text_stream.hpp"
#include "utypes.hpp"

namespace support {

// Everything a run starts from: the fake operating system with its modules, no pending I/O
// code, both standard streams closed and never bound, and the settings of a run without
// arguments.
inline void ResetRuntime() {
  fake::Reset();
  fake::ResetModules();
  runtime::StartStreamCore();
  utypes::Silent = false;
  utypes::HelpWanted = false;
  utypes::VersionWanted = false;
  utypes::LogFileName.clear();
  utypes::ReturnCode = 0;
}

}  // namespace support
