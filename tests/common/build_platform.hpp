// The platform this test program was built for, told by the build rather than by the code under
// test, so that a table can state each build's answer plainly.
#pragma once

namespace build {

inline constexpr bool kWindows = KELVOR_TEST_FOR_WINDOWS;

// One expected value per build.
template <typename T>
const T& PerBuild(const T& on_linux, const T& on_windows) {
  return kWindows ? on_windows : on_linux;
}

}  // namespace build
