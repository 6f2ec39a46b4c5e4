// Processor faults and modules on Linux, against the real kernel and dynamic loader.
#include <dlfcn.h>
#include <fenv.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "faulting_code.hpp"
#include "platform/platform.hpp"
#include "platform/posix/faults.hpp"

namespace platform {
namespace {

using namespace faulting;

// Runs the function and answers the FaultRecord that the caught fault threw out of it; if it
// returns normally, the test fails and a value-initialized record comes back, so the caller's
// checks fail as well.
FaultRecord FaultOf(void (*faulting)()) {
  try {
    faulting();
  } catch (const FaultRecord& record) {
    return record;
  }
  ADD_FAILURE() << "no fault";
  return {};
}

// readlink writes no terminator and answers -1 on failure, so the string is built from the
// returned length, and a failed read gives an empty path.
std::string OwnPath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// True when the address is at most 255 bytes past the function's start, for example start 0x1000
// and address 0x10F0, a distance of 240; the >= check comes first so the unsigned subtraction
// cannot wrap.
bool Near(const void* address, void (*function)()) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto start = reinterpret_cast<uintptr_t>(function);
  return at >= start && at - start < 256;
}

// Fault catching is installed before every test of this fixture and released after it, so no
// handler is carried into the next test.
class PlatformFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { CatchPlatformFaults(); }
  void TearDown() override { ReleasePlatformFaults(); }
};

TEST_F(PlatformFaultTest, FaultsAreThrownFromTheFaultingInstructionAgainAndAgain) {
  const struct {
    const char* name;
    void (*faulting)();
    uint32_t code;
    uintptr_t access;
  } cases[] = {
      {"read", ReadNull, fault::kAccessViolation, fault::kRead},
      {"write", WriteNull, fault::kAccessViolation, fault::kWrite},
      {"divide", DivideByZero, fault::kIntDivideByZero, 0},
      {"illegal", IllegalInstruction, fault::kIllegalInstruction, 0},
  };
  // The second round shows that a fault already caught and thrown does not stop the same faults
  // from being caught again.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const FaultRecord record = FaultOf(c.faulting);
      EXPECT_EQ(record.Code, c.code) << c.name;
      EXPECT_TRUE(Near(record.Address, c.faulting)) << c.name;
      // Information[0] holds the read or write kind for access violations and zero for the other
      // faults; Information[1] is expected to be zero in every case.
      EXPECT_EQ(record.Information[0], c.access) << c.name;
      EXPECT_EQ(record.Information[1], 0u) << c.name;
    }
  }
}

TEST_F(PlatformFaultTest, AStackOverflowIsToldFromOtherAccessViolations) {
  for (int round = 0; round < 2; ++round) {
    // The overflow must be reported as its own code, at an address near Recurse rather than near
    // the entry point.
    const FaultRecord record = FaultOf(OverflowTheStack);
    EXPECT_EQ(record.Code, fault::kStackOverflow);
    EXPECT_TRUE(Near(record.Address, reinterpret_cast<void (*)()>(Recurse)));
    // An ordinary null read right after the overflow is still an access violation, and it is still
    // caught.
    EXPECT_EQ(FaultOf(ReadNull).Code, fault::kAccessViolation);
  }
}

TEST_F(PlatformFaultTest, AFloatingPointTrapTellsItsKind) {
  // Floating-point division by zero traps only once this exception is enabled; it is disabled and
  // its flags are cleared straight after, so later tests see the default state.
  feenableexcept(FE_DIVBYZERO);
  const FaultRecord record = FaultOf(DivideFloatByZero);
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(record.Code, fault::kFltDivideByZero);
}

void StandIn(int) {}

TEST_F(PlatformFaultTest, InterruptsStayThePlatformsAndReleasingRestoresTheDefault) {
  // Interrupts are StartProcess's, which other tests of this program call in no fixed order:
  // a handler of our own shows that catching and releasing faults leave them alone.
  ReleasePlatformFaults();
  // Value-initialization leaves the flags and the mask empty, so only sa_handler differs from a
  // blank action.
  struct sigaction stand_in {};
  struct sigaction previous {};
  struct sigaction current {};
  stand_in.sa_handler = StandIn;
  ::sigaction(SIGINT, &stand_in, &previous);
  CatchPlatformFaults();
  ::sigaction(SIGINT, nullptr, &current);
  // Catching faults must not replace the SIGINT handler installed just before it.
  EXPECT_EQ(current.sa_handler, &StandIn);
  ReleasePlatformFaults();
  ::sigaction(SIGINT, &previous, &current);
  EXPECT_EQ(current.sa_handler, &StandIn);
  // The sanitizer installs its own handlers for these signals first, and releasing restores those,
  // so the default-action check below is skipped under it.
  if (std::getenv("KELVOR_SANITIZED") != nullptr) {
    GTEST_SKIP() << "the sanitizer's fault handlers stood there first: releasing restores them";
  }
  // After release, each of the four fault signals is back at its default action.
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    ::sigaction(signal, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << signal;
  }
}

// A fault signal sent by a process is no fault of the program: it ends the process as usual.
[[noreturn]] void SendFaultSignalToSelf() {
  // A zero core limit means the expected death by SIGFPE leaves no core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  CatchPlatformFaults();
  try {
    ::kill(::getpid(), SIGFPE);
  } catch (...) {
    // Exit codes 7 and 8 mark a thrown signal and a returned kill; the death test accepts neither,
    // only death by the signal itself.
    std::_Exit(7);
  }
  std::_Exit(8);
}

TEST(PlatformFaultDeathTest, ASignalSentByAProcessIsNotThrown) {
  EXPECT_EXIT(SendFaultSignalToSelf(), ::testing::KilledBySignal(SIGFPE), "");
}

TEST(FaultCodeTest, SignalsAndTheirCodesGiveWindowsExceptionCodes) {
  const struct {
    int signal;
    int si_code;
    uint32_t code;
  } cases[] = {
      {SIGFPE, FPE_INTDIV, 0xC0000094},   {SIGFPE, FPE_INTOVF, 0xC0000095},
      {SIGFPE, FPE_FLTDIV, 0xC000008E},   {SIGFPE, FPE_FLTOVF, 0xC0000091},
      {SIGFPE, FPE_FLTUND, 0xC0000093},   {SIGFPE, FPE_FLTRES, 0xC000008F},
      {SIGFPE, FPE_FLTINV, 0xC0000090},   {SIGFPE, FPE_FLTSUB, 0xC000008C},
      {SIGILL, ILL_ILLOPC, 0xC000001D},   {SIGILL, ILL_PRVOPC, 0xC0000096},
      {SIGILL, ILL_PRVREG, 0xC0000096},   {SIGSEGV, SEGV_MAPERR, 0xC0000005},
      {SIGSEGV, SEGV_ACCERR, 0xC0000005}, {SIGBUS, BUS_ADRERR, 0xC0000005},
  };
  // ILL_PRVOPC and ILL_PRVREG share one code, and SIGBUS gives the same code as both SIGSEGV
  // cases.
  for (const auto& c : cases) {
    EXPECT_EQ(posix::FaultCodeOf(c.signal, c.si_code), c.code) << c.signal << "/" << c.si_code;
  }
}

TEST(ModuleTest, TheProgramIsFoundUnderItsOwnPathAndALibraryUnderItsFile) {
  char path[261];
  const void* base = nullptr;
  const auto in_program = reinterpret_cast<const void*>(&ReadNull);
  ASSERT_GT(ModuleOf(in_program, path, sizeof path, base), 0u);
  EXPECT_EQ(path, OwnPath());
  EXPECT_LE(base, in_program);
  // The base must be page-aligned and at or below the address inside the module.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 4096, 0u);

  // A function that no sanitizer library stands in for.
  const auto in_library = reinterpret_cast<const void*>(&::getpid);
  ASSERT_GT(ModuleOf(in_library, path, sizeof path, base), 0u);
  EXPECT_TRUE(std::string(path).ends_with("/libc.so.6")) << path;

  int on_stack = 0;
  // Stack memory and null belong to no module, so the answer is zero.
  EXPECT_EQ(ModuleOf(&on_stack, path, sizeof path, base), 0u);
  EXPECT_EQ(ModuleOf(nullptr, path, sizeof path, base), 0u);
}

TEST(ModuleTest, APathLongerThanItsAreaKeepsItsEnd) {
  const std::string own = OwnPath();
  char path[8];
  // An 8-byte area keeps 7 characters and the terminator; for a path ending in "/bin/program" it
  // would keep "program".
  ASSERT_EQ(OwnModulePath(path, sizeof path), 7u);
  EXPECT_EQ(path, own.substr(own.size() - 7));
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_FALSE(IsPathSeparator('\\'));
}

}  // namespace
}  // namespace platform
