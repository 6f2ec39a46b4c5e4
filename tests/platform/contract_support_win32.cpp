// The contract test's pipe and temporary folder on Windows: CreatePipe, GetTempPathA.
#include <string>

#include "contract_support.hpp"
#include "platform/win32/windows.hpp"

namespace contract::os {

bool MakePipe(platform::Handle& read_end, platform::Handle& write_end) {
  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  // Null security attributes make both ends not inheritable. A size of 0 asks for the system's
  // default pipe buffer.
  if (!::CreatePipe(&read_handle, &write_handle, nullptr, 0)) return false;
  read_end = reinterpret_cast<platform::Handle>(read_handle);
  write_end = reinterpret_cast<platform::Handle>(write_handle);
  return true;
}

void ClosePipeEnd(platform::Handle end) {
  ::CloseHandle(reinterpret_cast<HANDLE>(end));
}

std::string MakeTemporaryFolder() {
  char base[MAX_PATH + 1];
  // The length excludes the NUL; when the buffer is too small, the call answers the size it would
  // need, hence the MAX_PATH check. The path ends in a backslash, so names are appended directly.
  const DWORD length = ::GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) return {};
  // The first name no other folder holds yet.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string path = std::string(base, length) + "kelvor-contract-" +
                             std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(attempt);
    if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace contract::os
