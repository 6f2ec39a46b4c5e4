// Run as a Windows program (under Wine in a French setting: OEM code page 850, ANSI 1252): the
// Linux build's conversion tables must equal what Windows itself gives, the Windows back end
// must keep its promises on pipes and long texts, and the program file must carry its string
// table and version as built.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "platform/win32/windows.hpp"

namespace {

struct UnicodeMapping {
  char16_t unicode;
  unsigned char ansi;
};

#include "platform/posix/codepage_1252.inc"
#include "platform/posix/codepage_28591.inc"
#include "platform/posix/codepage_28605.inc"
#include "platform/posix/codepage_437.inc"
#include "platform/posix/codepage_850.inc"
#include "platform/posix/codepage_utf8.inc"

unsigned char Through(UINT from, UINT to, unsigned char byte) {
  const char source = static_cast<char>(byte);
  wchar_t wide = 0;
  if (MultiByteToWideChar(from, 0, &source, 1, &wide, 1) != 1) return 0;
  char target = 0;
  if (WideCharToMultiByte(to, 0, &wide, 1, &target, 1, nullptr, nullptr) != 1) return 0;
  return static_cast<unsigned char>(target);
}

TEST(CodePageTables, TheConsoleTablesAreWhatTheSystemConverts) {
  ASSERT_EQ(GetOEMCP(), 850u) << "run with LC_ALL=fr_FR";
  ASSERT_EQ(GetACP(), 1252u);
  for (int byte = 0; byte < 256; ++byte) {
    char oem = static_cast<char>(byte), ansi = static_cast<char>(byte);
    OemToCharBuffA(&oem, &oem, 1);
    CharToOemBuffA(&ansi, &ansi, 1);
    EXPECT_EQ(static_cast<unsigned char>(oem), kOem850ToAnsi[byte]) << byte;
    EXPECT_EQ(static_cast<unsigned char>(ansi), kAnsiToOem850[byte]) << byte;
  }
}

TEST(CodePageTables, TheOtherSingleByteTablesAreWhatTheSystemConverts) {
  const struct {
    UINT code_page;
    const unsigned char* to_ansi;
    const unsigned char* from_ansi;
  } tables[] = {
      {437, kOem437ToAnsi, kAnsiToOem437},
      {28591, kOem28591ToAnsi, kAnsiToOem28591},
      {28605, kOem28605ToAnsi, kAnsiToOem28605},
      {1252, kOem1252ToAnsi, kAnsiToOem1252},
  };
  for (const auto& table : tables) {
    for (int byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_EQ(Through(table.code_page, 1252, b), table.to_ansi[byte]) << table.code_page;
      EXPECT_EQ(Through(1252, table.code_page, b), table.from_ansi[byte]) << table.code_page;
    }
  }
}

TEST(CodePageTables, TheUnicodeBestFitIsWhatTheSystemConverts) {
  for (int byte = 0; byte < 256; ++byte) {
    const char source = static_cast<char>(byte);
    wchar_t wide = 0;
    MultiByteToWideChar(1252, 0, &source, 1, &wide, 1);
    EXPECT_EQ(static_cast<char16_t>(wide), kAnsiToUnicode[byte]) << byte;
  }
  std::size_t next = 0;
  for (uint32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // halves of a pair, not characters
    const wchar_t wide = static_cast<wchar_t>(unit);
    char target = 0;
    WideCharToMultiByte(1252, 0, &wide, 1, &target, 1, nullptr, nullptr);
    if (target == '?') continue;
    ASSERT_LT(next, std::size(kUnicodeToAnsi)) << unit;
    EXPECT_EQ(kUnicodeToAnsi[next].unicode, unit);
    EXPECT_EQ(kUnicodeToAnsi[next].ansi, static_cast<unsigned char>(target)) << unit;
    ++next;
  }
  EXPECT_EQ(next, std::size(kUnicodeToAnsi));
}

// Longer than the pieces the back end hands to the system, and not a multiple of them.
TEST(LongTexts, AreConvertedWholeFromEndToEnd) {
  std::string text;
  for (std::size_t at = 0; at < 200 * 1024 + 3; ++at) text.push_back(static_cast<char>(at * 7));
  std::string to_ansi, to_console;
  platform::ConsoleToAnsi(text, to_ansi);
  platform::AnsiToConsole(text, to_console);
  ASSERT_EQ(to_ansi.size(), text.size());
  ASSERT_EQ(to_console.size(), text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    ASSERT_EQ(static_cast<unsigned char>(to_ansi[at]), kOem850ToAnsi[byte]) << at;
    ASSERT_EQ(static_cast<unsigned char>(to_console[at]), kAnsiToOem850[byte]) << at;
  }
}

// Both ends of a named pipe, the reading one opened as a client.
struct PipeEnds {
  HANDLE server = INVALID_HANDLE_VALUE;
  HANDLE client = INVALID_HANDLE_VALUE;

  PipeEnds(const char* name, DWORD mode, DWORD buffer_size) {
    server =
        CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND, mode, 1, buffer_size, buffer_size, 0, nullptr);
    client = CreateFileA(name, GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  }
  ~PipeEnds() {
    CloseHandle(client);
    CloseHandle(server);
  }
  bool Open() const { return server != INVALID_HANDLE_VALUE && client != INVALID_HANDLE_VALUE; }
};

platform::Handle Ours(HANDLE handle) {
  return reinterpret_cast<platform::Handle>(handle);
}

TEST(Pipes, AMessageLongerThanTheBufferIsReadInParts) {
  PipeEnds pipe(R"(\\.\pipe\kelvor-test-messages)",
                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 4096);
  ASSERT_TRUE(pipe.Open()) << GetLastError();
  DWORD mode = PIPE_READMODE_MESSAGE;
  ASSERT_TRUE(SetNamedPipeHandleState(pipe.client, &mode, nullptr, nullptr));
  std::string message(300, '\0');
  for (std::size_t at = 0; at < message.size(); ++at) message[at] = static_cast<char>(at);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe.server, message.data(), 300, &written, nullptr));

  std::string read;
  for (uint32_t expected : {128u, 128u, 44u}) {
    char buffer[128];
    uint32_t got = 0;
    ASSERT_EQ(platform::ReadFile(Ours(pipe.client), buffer, sizeof buffer, got), 0);
    ASSERT_EQ(got, expected);
    read.append(buffer, got);
  }
  EXPECT_EQ(read, message);
}

// A pipe in no-wait mode takes what fits in its buffer, or nothing, and answers at once; every
// byte still arrives, in order, while the reader takes its time. The reader waits on its end
// for every byte sent, so that when it stops, what it has is what arrived.
TEST(Pipes, AWriteIntoANoWaitPipeGoesOnUntilEveryByteIsTaken) {
  PipeEnds pipe(R"(\\.\pipe\kelvor-test-no-wait)", PIPE_TYPE_BYTE | PIPE_NOWAIT, 512);
  ASSERT_TRUE(pipe.Open()) << GetLastError();
  std::string sent(64 * 1024, '\0');
  for (std::size_t at = 0; at < sent.size(); ++at) sent[at] = static_cast<char>(at % 251);

  std::string received;
  std::promise<void> reader_done;
  std::thread reader([&] {
    char buffer[700];
    DWORD got = 0;
    while (received.size() < sent.size() &&
           ReadFile(pipe.client, buffer, sizeof buffer, &got, nullptr)) {
      received.append(buffer, got);
      Sleep(1);  // a slow reader: the writer finds the pipe full now and then
    }
    reader_done.set_value();
  });
  // Blocks of 128 bytes, as the streams write them.
  int32_t code = 0;
  for (std::size_t at = 0; code == 0 && at < sent.size(); at += 128) {
    code = platform::WriteFile(Ours(pipe.server), sent.data() + at, 128);
  }
  // Bytes that a write claimed and never delivered would keep the reader waiting: it has ample
  // time, then its pipe is cut.
  if (reader_done.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    CloseHandle(pipe.server);
    pipe.server = INVALID_HANDLE_VALUE;
  }
  reader.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

// The program file under test, the first argument; a path of the Linux side that runs Wine
// is reached through Wine's drive Z:.
std::string ProgramPath;

class ProgramFile : public ::testing::Test {
 protected:
  std::string program_ = ProgramPath;
};

std::string VersionValue(const std::vector<char>& info, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string query = std::string("\\StringFileInfo\\040C04E4\\") + name;
  if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) {
    return "<missing>";
  }
  return std::string(value, length > 0 ? length - 1 : 0);
}

TEST_F(ProgramFile, CarriesItsVersion) {
  ASSERT_FALSE(program_.empty()) << "no program file given";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(program_.c_str(), &ignored);
  ASSERT_GT(size, 0u) << program_;
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(program_.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  EXPECT_EQ(translation[0], 0x040C);
  EXPECT_EQ(translation[1], 1252);
  EXPECT_EQ(VersionValue(info, "FileDescription"), "Fichier log de la sortie standard (console)");
  EXPECT_EQ(VersionValue(info, "FileVersion"), "1.1.0.0");
  EXPECT_EQ(VersionValue(info, "ProductVersion"), "1.1.0.0");
}

TEST_F(ProgramFile, CarriesEveryTextOfItsStringTable) {
  ASSERT_FALSE(program_.empty()) << "no program file given";
  const HMODULE module = LoadLibraryExA(program_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << program_;
  const struct {
    UINT id;
    std::string text;
  } texts[] = {
#define KELVOR_TEXT(id, name, text) {id, text},
#include "texts.def"
#undef KELVOR_TEXT
  };
  for (const auto& expected : texts) {
    char text[512] = {};
    const int length = LoadStringA(module, expected.id, text, sizeof text);
    EXPECT_EQ(std::string(text, length > 0 ? length : 0), expected.text) << expected.id;
  }
  FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) {
    ProgramPath = argv[1];
    if (ProgramPath.starts_with('/')) ProgramPath.insert(0, "Z:");
    for (char& byte : ProgramPath) byte = byte == '/' ? '\\' : byte;
  }
  return RUN_ALL_TESTS();
}
