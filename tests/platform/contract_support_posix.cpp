// The contract test's pipe and temporary folder on Linux: pipe(2), mkdtemp(3).
#include <unistd.h>

#include <cstdlib>

#include "contract_support.hpp"

namespace contract::os {

bool MakePipe(platform::Handle& read_end, platform::Handle& write_end) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  read_end = ends[0];
  write_end = ends[1];
  return true;
}

void ClosePipeEnd(platform::Handle end) {
  ::close(static_cast<int>(end));
}

// Uses TMPDIR when it is set and not empty, and /tmp otherwise. mkdtemp fills in the XXXXXX of
// `pattern` in place, so the returned string is the folder it made; failure gives an empty string.
std::string MakeTemporaryFolder() {
  const char* const base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelvor-contract-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace contract::os
