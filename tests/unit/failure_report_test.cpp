// The last-resort report: its two lines, its fixed areas and what reaches standard error.
#include "runtime/failure_report.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "build_platform.hpp"
#include "fake_modules.hpp"
#include "fake_os.hpp"
#include "runtime/check_io.hpp"
#include "runtime/text_stream.hpp"
#include "runtime_test.hpp"

namespace runtime {
namespace {

// Bases of the two fake modules that SetUp installs. A location is reported as its distance from
// the base of the module holding it, so kProgramBase + 0x9A4 appears as 000009A4.
constexpr uintptr_t kProgramBase = 0x400000;
// This base lies above the 32-bit range, so the second module checks an offset taken against a
// wide base: kLibraryBase + 0x12345 appears as 00012345.
constexpr uintptr_t kLibraryBase = 0x7FF800000000;

// Turns a plain number into the pointer form that the report functions take as a location.
const void* At(uintptr_t address) {
  return reinterpret_cast<const void*>(address);
}

// The report is for the console, so its lines end as the console's do.
std::string Nl() {
  // Taken from the same style bits the report uses, so each expected text below holds on every
  // build.
  return std::string(LineEndOf(DefaultStyleBits()));
}

class FailureReportTest : public support::RuntimeTest {
 protected:
  // Starts from a fresh runtime, then installs two modules of 0x100000 bytes each; tests that need
  // other paths replace them with fake::SetModules.
  void SetUp() override {
    StartAfresh();
    fake::SetModules({{fake::kOwnPath, kProgramBase, 0x100000},
                      {"C:\\Windows\\System32\\kernel32.dll", kLibraryBase, 0x100000}});
  }

  // Composes into an area of exactly kReportSize bytes. The returned length must equal the text's
  // strlen, so the report ends in a zero byte right after its last character.
  static std::string Compose(const Exception& failure, const void* location) {
    char area[kReportSize];
    const std::size_t length = ComposeFailureReport(failure, location, area);
    EXPECT_EQ(std::strlen(area), length);
    return std::string(area, length);
  }
};

TEST_F(FailureReportTest, NamesClassModuleOffsetAndMessage) {
  const EInOutError failure("Erreur E/S 103", 103);
  const struct {
    uintptr_t location;
    std::string first_line;
  } cases[] = {
      {kProgramBase + 0x9A4, "Exception EInOutError dans le module kelvor.exe dans 000009A4."},
      {kLibraryBase + 0x12345, "Exception EInOutError dans le module kernel32.dll dans 00012345."},
      // Outside every module: against the program's own module, one page in.
      {0x5000, "Exception EInOutError dans le module kelvor.exe dans 00004000."},
      {0, "Exception EInOutError dans le module kelvor.exe dans 00000000."},
      {0x7FFF00001234, "Exception EInOutError dans le module kelvor.exe dans 7FFF00000234."},
  };
  // A location outside every module is expected 0x1000 lower, against the program's module: 0x5000
  // gives 00004000, 0x7FFF00001234 gives 7FFF00000234, and 0 stays 00000000.
  for (const auto& c : cases) {
    EXPECT_EQ(Compose(failure, At(c.location)), c.first_line + Nl() + "Erreur E/S 103." + Nl())
        << std::hex << c.location;
  }
}

TEST_F(FailureReportTest, APeriodEndsTheMessageUnlessItHasOneOrIsEmpty) {
  const struct {
    std::string message;
    std::string second_line;
  } cases[] = {
      {"Acc\xE8s au fichier refus\xE9", "Acc\xE8s au fichier refus\xE9."},
      {"Fin.", "Fin."},
      {"", ""},
      {"...", "..."},
  };
  // An empty message leaves the second line empty, yet its line end is still written.
  for (const auto& c : cases) {
    const Exception failure(c.message);
    EXPECT_EQ(Compose(failure, At(kProgramBase + 0x10)),
              "Exception Exception dans le module kelvor.exe dans 00000010." + Nl() +
                  c.second_line + Nl());
  }
}

TEST_F(FailureReportTest, TheModuleNameIsWhatFollowsTheLastSeparator) {
  const Exception failure("x");
  const std::string long_directory(300, 'd');
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"kelvor.exe", "kelvor.exe"},
      {"C:\\a\\b\\c.dll", "c.dll"},
      {"C:\\trailing\\", ""},
      // A path longer than its area keeps its end, so the name stays whole.
      {"C:\\" + long_directory + "\\deep.exe", "deep.exe"},
  };
  for (const auto& c : cases) {
    // Replaces the modules with a single one of 0x1000 bytes, so kProgramBase + 1 lies inside it
    // at offset 00000001.
    fake::SetModules({{c.path, kProgramBase, 0x1000}});
    EXPECT_EQ(
        Compose(failure, At(kProgramBase + 1)),
        "Exception Exception dans le module " + c.name + " dans 00000001." + Nl() + "x." + Nl());
  }
}

TEST_F(FailureReportTest, TheTextStaysInItsArea) {
  const Exception failure(std::string(5000, 'm'));
  const std::string text = Compose(failure, At(kProgramBase));
  // The 5000-byte message overflows the area, so the text is cut to kReportSize - 1 characters,
  // leaving room for the zero byte, while the first line of 60 characters stays whole.
  EXPECT_EQ(text.size(), kReportSize - 1);
  EXPECT_EQ(text.substr(0, 60 + Nl().size()),
            "Exception Exception dans le module kelvor.exe dans 00000000." + Nl());
}

TEST_F(FailureReportTest, WritesOutStandardOutputThenTheReportAndAnEmptyLine) {
  BindStream(StandardOutput, "");
  OpenOutput(StandardOutput);
  PutString(StandardOutput, "pending");
  // Standard output's pending text is written out first. The report then reaches standard error as
  // one write, followed by a second write holding only a line end.
  WriteFailureReport(EInOutError("Acc\xE8s au fichier refus\xE9", 5), At(kProgramBase + 0x9A4));
  EXPECT_EQ(fake::At(fake::kStdOut).Written(), "pending");
  // Converted for the console, code page 850: 0xE8 is 0x8A, 0xE9 is 0x82.
  const std::vector<std::string> expected = {
      "Exception EInOutError dans le module kelvor.exe dans 000009A4." + Nl() +
          "Acc\x8As au fichier refus\x82." + Nl(),
      Nl()};
  EXPECT_EQ(fake::At(fake::kStdErr).writes, expected);
}

TEST_F(FailureReportTest, AFailingWriteOutIsReportedInsteadOfTheFirstFailure) {
  BindStream(StandardOutput, "");
  OpenOutput(StandardOutput);
  PutString(StandardOutput, "pending");
  // The first write to standard output fails with code 232, so writing out the pending text inside
  // the report fails.
  fake::At(fake::kStdOut).write_errors[0] = 232;
  try {
    Raise(new EInOutError("Erreur E/S 5", 5), At(kProgramBase + 0x10));
  } catch (...) {
    ReportFailure(std::current_exception());
  }
  const std::vector<std::string>& written = fake::At(fake::kStdErr).writes;
  ASSERT_EQ(written.size(), 2u);
  EXPECT_NE(written[0].find(Nl() + "Erreur E/S 232." + Nl()), std::string::npos) << written[0];
  // The report names the write-out failure, and the location of the raised failure is gone from
  // it.
  EXPECT_EQ(written[0].find("dans 00000010"), std::string::npos) << written[0];
}

// Each build's own answer, written out: LF alone on Linux, CR LF on Windows, and no stray CR
// from the report's format on Linux.
TEST_F(FailureReportTest, TheReportsLinesEndAsTheConsolesOfThePlatform) {
  const EInOutError failure("Erreur E/S 232", 232);
  const std::string text = build::PerBuild<std::string>(
      "Exception EInOutError dans le module kelvor.exe dans 0000A65E.\nErreur E/S 232.\n",
      "Exception EInOutError dans le module kelvor.exe dans 0000A65E.\r\nErreur E/S 232.\r\n");
  EXPECT_EQ(Compose(failure, At(kProgramBase + 0xA65E)), text);
  // Writing the report gives the composed text unchanged, then the platform's line end as a write
  // of its own.
  WriteFailureReport(failure, At(kProgramBase + 0xA65E));
  EXPECT_EQ(fake::At(fake::kStdErr).writes,
            (std::vector<std::string>{text, build::PerBuild<std::string>("\n", "\r\n")}));
}

TEST_F(FailureReportTest, FaultsAndForeignExceptionsAreReportedAsFailureObjects) {
  const platform::FaultRecord fault{platform::fault::kIntDivideByZero, {}, At(kLibraryBase + 0x40)};
  // A fault record, a foreign int and a standard allocation exception each become a failure
  // object. The fault keeps its location in the second module; the other two are reported at
  // offset 00000000 of the program.
  ReportFailure(std::make_exception_ptr(fault));
  ReportFailure(std::make_exception_ptr(42));
  ReportFailure(std::make_exception_ptr(std::bad_array_new_length()));
  const std::vector<std::string> expected = {
      "Exception EDivByZero dans le module kernel32.dll dans 00000040." + Nl() +
          "Division par z\x82ro." + Nl(),
      Nl(),
      "Exception EExternalException dans le module kelvor.exe dans 00000000." + Nl() +
          "Exception externe E06D7363." + Nl(),
      Nl(),
      "Exception EOutOfMemory dans le module kelvor.exe dans 00000000." + Nl() +
          "M\x82moire insuffisante." + Nl(),
      Nl(),
  };
  EXPECT_EQ(fake::At(fake::kStdErr).writes, expected);
}

TEST_F(FailureReportTest, AStandardErrorThatRefusesTheReportEndsNothing) {
  // The first two writes to standard error both fail with code 6. The second write is still made
  // after the first fails, and nothing is thrown.
  fake::At(fake::kStdErr).write_errors = {{0, 6}, {1, 6}};
  EXPECT_NO_THROW(ReportFailure(std::make_exception_ptr(Failure(new Exception("x"), nullptr))));
  EXPECT_EQ(fake::At(fake::kStdErr).writes.size(), 2u);
}

}  // namespace
}  // namespace runtime
