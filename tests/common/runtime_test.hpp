// The fixture of the runtime tests, and how they see a raised I/O failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "fresh_runtime.hpp"
#include "runtime/failures.hpp"

namespace support {

// Every test starts from the runtime as a process starts it; so does every case of a table,
// through StartAfresh.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { StartAfresh(); }
  static void StartAfresh() { ResetRuntime(); }
};

// The I/O code of the EInOutError that `statement` raises; a failure of the test when it
// raises nothing.
template <typename Statement>
int32_t IOCodeRaisedBy(Statement statement) {
  try {
    statement();
  } catch (const runtime::Failure& failure) {
    return dynamic_cast<const runtime::EInOutError&>(failure.Object()).IOCode;
  }
  ADD_FAILURE() << "nothing was raised";
  return 0;
}

}  // namespace support
