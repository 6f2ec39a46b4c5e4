// The anonymous pipe and temporary folder that the platform contract test needs beside the seam.
// Only the calls that make them differ by system (contract_support_posix.cpp or
// contract_support_win32.cpp, chosen by CMake).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/platform.hpp"

namespace contract {

// Each system's own calls.
namespace os {
// A new anonymous pipe; false when the system refuses one.
bool MakePipe(platform::Handle& read_end, platform::Handle& write_end);
void ClosePipeEnd(platform::Handle end);
// A new empty folder among the system's temporary files; empty when none could be made.
std::string MakeTemporaryFolder();
}  // namespace os

// Both ends of a new anonymous pipe, as the seam's handles. An end the test closes through the
// seam is taken first; the ends still held are closed with the pipe.
class Pipe {
 public:
  Pipe() : made_(os::MakePipe(read_end_, write_end_)) {}
  ~Pipe() {
    for (const platform::Handle end : {read_end_, write_end_}) {
      if (end != platform::kInvalidHandle) os::ClosePipeEnd(end);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool Made() const { return made_; }
  platform::Handle ReadEnd() const { return read_end_; }
  platform::Handle WriteEnd() const { return write_end_; }
  platform::Handle TakeReadEnd() { return std::exchange(read_end_, platform::kInvalidHandle); }
  platform::Handle TakeWriteEnd() { return std::exchange(write_end_, platform::kInvalidHandle); }

 private:
  platform::Handle read_end_ = platform::kInvalidHandle;
  platform::Handle write_end_ = platform::kInvalidHandle;
  bool made_;
};

// A new empty folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() : path_(os::MakeTemporaryFolder()) {}
  ~TemporaryFolder() {
    std::error_code ignored;
    if (Made()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace contract
