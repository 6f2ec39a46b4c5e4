// The meaning of the arguments: the log's name, the switches, help and version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_platform.hpp"
#include "fake_os.hpp"
#include "runtime/check_io.hpp"
#include "runtime/text_stream.hpp"
#include "runtime_test.hpp"
#include "utypes.hpp"

namespace utypes {
namespace {

using namespace runtime;
using Arguments = std::vector<std::string>;

// The help screen as a code page 850 console receives it, one source line each: the banner,
// then each platform's own switches and examples.
// clang-format off
std::vector<std::string> HelpScreen(std::vector<std::string> end) {
  std::vector<std::string> lines = {
      "KELVOR v1.1 - logiciel libre, fourni tel quel",
      "Cr\x82" "e un fichier (log) ANSI de la sortie standard",
      " ",
      "Syntaxe    : cmd [params] | kelvor [/S] [filename]",
      " ",
      "  cmd      : commande \x85 ex\x82" "cuter",
      "  params   : param\x8Atres classiques de la commande",
      "  /S       : ignore l'affichage \x82" "cran (= redirection ANSI)",
  };
  lines.insert(lines.end(), end.begin(), end.end());
  return lines;
}
const std::vector<std::string> kWindowsHelpLines = HelpScreen({
    "  filename : nom du fichier \x85 cr\x82" "er (d\x82" "faut : kelVOR.txt)",
    " ",
    "  Exemples : dir | kelvor",
    "             xcopy *.* x:\\backup\\ | kelvor \"backup log.txt\"",
});
const std::vector<std::string> kLinuxHelpLines = HelpScreen({
    "  filename : nom du fichier \x85 cr\x82" "er (d\x82" "faut : kelVOR.txt) ;",
    "             un chemin absolu commence par /",
    "  --help   : cet \x82" "cran (ou '/?') ; --version : la version",
    " ",
    "  Exemples : ls -l | kelvor",
    "             make 2>&1 | kelvor /var/tmp/build.log",
});
// clang-format on
const std::vector<std::string>& kHelpLines = build::PerBuild(kLinuxHelpLines, kWindowsHelpLines);

// The help screen is for the console: its lines end as the console's do.
std::string LineEnd() {
  return std::string(LineEndOf(DefaultStyleBits()));
}

std::string HelpScreen() {
  std::string screen;
  for (const std::string& line : kHelpLines) screen += line + LineEnd();
  return screen;
}

// The version is the help screen's first line alone.
std::string VersionLine() {
  return kHelpLines[0] + LineEnd();
}

class CommandLineTest : public support::RuntimeTest {
 protected:
  // A run from a fresh start with these arguments after the program's own, standard output
  // into a pipe: the answer of ParseCommandLine.
  bool Parse(const Arguments& arguments) {
    StartAfresh();
    Arguments argv = arguments;
    argv.insert(argv.begin(), "kelvor");
    fake::SetArguments(argv);
    OpenStandardOutput();
    return ParseCommandLine();
  }

  void OpenStandardOutput(platform::HandleKind kind = platform::HandleKind::Other) {
    fake::At(fake::kStdOut).kind = kind;
    BindStream(StandardOutput, "");
    ASSERT_EQ(OpenOutput(StandardOutput), 0);
  }

  static std::string Output() {
    CloseStream(StandardOutput);
    return fake::At(fake::kStdOut).Written();
  }
};

TEST_F(CommandLineTest, TheHelpScreenIsThePlatformsLinesInTheConsolesCodePage) {
  OpenStandardOutput();
  ShowHelp();
  const std::string screen = Output();
  EXPECT_EQ(screen, HelpScreen());

  // Line by line: the lengths the texts have before conversion, the colons in one column and
  // the lines that go on under the text after them.
  const std::vector<std::size_t> lengths = build::PerBuild<std::vector<std::size_t>>(
      {45, 48, 1, 50, 1, 32, 49, 58, 59, 44, 57, 1, 27, 50},
      {45, 48, 1, 50, 1, 32, 49, 58, 57, 1, 25, 59});
  const std::vector<std::size_t> colons =
      build::PerBuild<std::vector<std::size_t>>({3, 5, 6, 7, 8, 10, 12}, {3, 5, 6, 7, 8, 10});
  const std::vector<std::size_t> indented =
      build::PerBuild<std::vector<std::size_t>>({9, 13}, {11});
  std::vector<std::string> lines;
  const std::string line_end = LineEnd();
  for (std::size_t at = 0, end; (end = screen.find(line_end, at)) != std::string::npos;
       at = end + line_end.size()) {
    lines.push_back(screen.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), lengths.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
  }
  for (std::size_t i : colons) EXPECT_EQ(lines[i].find(':'), 11u) << "line " << i + 1;
  for (std::size_t i : indented) {
    EXPECT_EQ(lines[i].find_first_not_of(' '), 13u) << "line " << i + 1;
    EXPECT_EQ(lines[i - 1].find(": ") + 2, 13u) << "line " << i;
  }
}

TEST_F(CommandLineTest, AFailingHelpWriteRaisesAndWritesNothingMore) {
  // On a console every line goes out at its line end: the first line fails, alone.
  OpenStandardOutput(platform::HandleKind::Char);
  fake::At(fake::kStdOut).write_errors[0] = platform::error::kDiskFull;
  EXPECT_EQ(support::IOCodeRaisedBy(ShowHelp), platform::error::kDiskFull);
  EXPECT_EQ(fake::At(fake::kStdOut).writes, std::vector<std::string>{VersionLine()});

  // Into a pipe the first block of 128 bytes fails, filled by the fourth line.
  StartAfresh();
  OpenStandardOutput();
  fake::At(fake::kStdOut).write_errors[0] = platform::error::kNoData;
  fake::SetArguments({"kelvor", "/?"});
  EXPECT_THROW(ParseCommandLine(), Failure);
  EXPECT_EQ(fake::At(fake::kStdOut).writes, std::vector<std::string>{HelpScreen().substr(0, 128)});
}

struct ParseCase {
  Arguments arguments;  // after the program's own
  bool help;
  bool silent;
  std::string log_file_name;
};

void ExpectSettings(const ParseCase& c, bool answer, const std::string& output) {
  EXPECT_EQ(answer, !c.help);
  EXPECT_EQ(HelpWanted, c.help);
  EXPECT_FALSE(VersionWanted);
  EXPECT_EQ(Silent, c.silent);
  EXPECT_EQ(LogFileName, c.log_file_name);
  // The help screen is written once however often it is asked for, and only then.
  EXPECT_EQ(output, c.help ? HelpScreen() : "");
  EXPECT_TRUE(fake::At(fake::kStdIn).read_sizes.empty());
}

TEST_F(CommandLineTest, SwitchesSetFlagsAndTheFirstOtherArgumentNamesTheLog) {
  const ParseCase cases[] = {
      {{}, false, false, ""},
      {{"?"}, true, false, "?"},
      {{"/?"}, true, false, ""},
      {{"/?", "/S", "a.txt"}, true, true, "a.txt"},
      {{"a.txt", "/?", "?", "/?"}, true, false, "a.txt"},
      {{"/s"}, false, true, ""},
      {{"/S", "/S"}, false, true, ""},
      {{"/", "/x", "/SS", "/silent", "/help", "/?x", "/s "}, false, false, ""},
      {{"-S"}, false, false, "-S"},
      {{"??", "/S"}, false, true, "??"},
      {{"?x"}, false, false, "?x"},
      {{"Log.TXT"}, false, false, "Log.TXT"},
      {{"a.txt", "b.txt"}, false, false, "a.txt"},
      {{"/S", "a.txt"}, false, true, "a.txt"},
      {{"a.txt", "/S"}, false, true, "a.txt"},
      {{"", "x.txt"}, false, false, "x.txt"},
      {{"backup log.txt"}, false, false, "backup log.txt"},
      {{"s", "S"}, false, false, "s"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const bool answer = Parse(c.arguments);
    ExpectSettings(c, answer, Output());
  }
}

// What a run writes before it stops, or that it goes on to copy.
enum class Shown { Nothing, Help, Version };

struct Outcome {
  Shown shown;
  bool silent;
  std::string log_file_name;
};

struct PlatformParseCase {
  Arguments arguments;  // after the program's own
  Outcome on_linux;
  Outcome on_windows;
};

// On Linux an argument that begins with "/" and holds a further "/" is a path, and --help and
// --version are answered; on Windows every "/" argument is a switch and there are no long
// options.
TEST_F(CommandLineTest, PathsAndLongOptionsAreThePlatformsConventions) {
  using enum Shown;
  const Outcome none = {Nothing, false, ""};
  const PlatformParseCase cases[] = {
      {{"/var/tmp/x.log"}, {Nothing, false, "/var/tmp/x.log"}, none},
      {{"//x"}, {Nothing, false, "//x"}, none},
      {{"/S/"}, {Nothing, false, "/S/"}, none},
      {{"/S", "/var/tmp/x.log"}, {Nothing, true, "/var/tmp/x.log"}, {Nothing, true, ""}},
      {{"/var/tmp/x.log", "b.txt"}, {Nothing, false, "/var/tmp/x.log"}, {Nothing, false, "b.txt"}},
      {{"b.txt", "/var/tmp/x.log"}, {Nothing, false, "b.txt"}, {Nothing, false, "b.txt"}},
      {{"/S"}, {Nothing, true, ""}, {Nothing, true, ""}},
      {{"/s"}, {Nothing, true, ""}, {Nothing, true, ""}},
      {{"/?"}, {Help, false, ""}, {Help, false, ""}},
      {{"/", "/x", "/SS", "/silent", "/help"}, none, none},
      {{"--help"}, {Help, false, ""}, {Nothing, false, "--help"}},
      {{"--version"}, {Version, false, ""}, {Nothing, false, "--version"}},
      {{"--version", "--version"}, {Version, false, ""}, {Nothing, false, "--version"}},
      {{"--help", "--version"}, {Help, false, ""}, {Nothing, false, "--help"}},
      {{"--version", "--help"}, {Help, false, ""}, {Nothing, false, "--version"}},
      {{"--version", "/?"}, {Help, false, ""}, {Help, false, "--version"}},
      {{"/S", "--version", "a.txt"}, {Version, true, "a.txt"}, {Nothing, true, "--version"}},
      {{"-S"}, {Nothing, false, "-S"}, {Nothing, false, "-S"}},
      {{"-h"}, {Nothing, false, "-h"}, {Nothing, false, "-h"}},
      {{"--HELP"}, {Nothing, false, "--HELP"}, {Nothing, false, "--HELP"}},
      {{"--Version", "--help=x", "--"},
       {Nothing, false, "--Version"},
       {Nothing, false, "--Version"}},
  };
  for (const PlatformParseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const bool answer = Parse(c.arguments);
    const Outcome& expected = build::PerBuild(c.on_linux, c.on_windows);
    EXPECT_EQ(answer, expected.shown == Nothing);
    EXPECT_EQ(Silent, expected.silent);
    EXPECT_EQ(LogFileName, expected.log_file_name);
    // Each is written once however often it is asked for, and the help screen, which begins
    // with the version, alone when both are.
    const std::string written[] = {"", HelpScreen(), VersionLine()};
    EXPECT_EQ(Output(), written[static_cast<int>(expected.shown)]);
    EXPECT_TRUE(fake::At(fake::kStdIn).read_sizes.empty());
  }
}

TEST_F(CommandLineTest, ARawCommandLineIsReadThroughTheSplitter) {
  const struct {
    std::string line;
    ParseCase expected;
  } cases[] = {
      {"kelvor \"/S\" \"backup log.txt\"", {{}, false, true, "backup log.txt"}},
      {"kelvor /s\"\" \"\" Log.TXT", {{}, false, true, "Log.TXT"}},
      {"kelvor \"/?\"", {{}, true, false, ""}},
      {"kelvor \"\"", {{}, false, false, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StartAfresh();
    fake::SetRawCommandLine(c.line);
    OpenStandardOutput();
    const bool answer = ParseCommandLine();
    ExpectSettings(c.expected, answer, Output());
  }
}

}  // namespace
}  // namespace utypes
