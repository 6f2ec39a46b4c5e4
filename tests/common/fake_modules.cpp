// The recording stand-in's modules and its delivery of faults.
#include "fake_modules.hpp"

#include <cstring>
#include <utility>

#include "platform/platform.hpp"

namespace fake {
namespace {

std::vector<Module> modules;
std::string own_path = kOwnPath;
bool faults_caught = false;

// Keeps the tail of `path` when it does not fit: with room for `size` bytes it copies at most size
// - 1 bytes and ends them with a NUL, so the file name survives. For example,
// "C:\\Outils\\kelvor.exe" (20 bytes) into 8 bytes gives "vor.exe" and returns 7, the length
// without the NUL.
std::size_t CopyPath(const std::string& path, char* area, std::size_t size) {
  const std::size_t kept = path.size() < size ? path.size() : size - 1;
  std::memcpy(area, path.data() + path.size() - kept, kept);
  area[kept] = '\0';
  return kept;
}

}  // namespace

void SetModules(std::vector<Module> given, std::string own) {
  modules = std::move(given);
  own_path = std::move(own);
}

void ResetModules() {
  SetModules({});
}

bool FaultsCaught() {
  return faults_caught;
}

}  // namespace fake

namespace platform {

// The first listed module whose range [base, base + size) holds the address wins. Subtracting
// before comparing keeps base + size from being computed. When no module matches, the result is 0
// and `base` is left unchanged.
std::size_t ModuleOf(const void* address, char* path, std::size_t size, const void*& base) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (const fake::Module& module : fake::modules) {
    if (at >= module.base && at - module.base < module.size) {
      base = reinterpret_cast<const void*>(module.base);
      return fake::CopyPath(module.path, path, size);
    }
  }
  return 0;
}

std::size_t OwnModulePath(char* path, std::size_t size) {
  return fake::CopyPath(fake::own_path, path, size);
}

// Only the backslash counts as a separator, to match the fake's Windows-style paths.
bool IsPathSeparator(char byte) {
  return byte == '\\';
}

void CatchPlatformFaults() {
  fake::faults_caught = true;
}

void ReleasePlatformFaults() {
  fake::faults_caught = false;
}

}  // namespace platform
