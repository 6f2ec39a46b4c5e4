// The console's character set is the locale's (console_charset.hpp). The single-byte code
// pages convert through tables and UTF-8 character by character; every table is generated
// from Windows' own conversion (tools/gen_codepage_tables.sh).
#include "codepage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "../byte_blocks.hpp"
#include "../platform.hpp"
#include "utf8.hpp"
#include "windows_1252.hpp"

namespace platform {
namespace {

#include "codepage_1252.inc"
#include "codepage_28591.inc"
#include "codepage_28605.inc"
#include "codepage_437.inc"
#include "codepage_850.inc"

using posix::ConsoleCharset;

// A table that maps every ASCII byte to itself lets runs of ASCII through unread.
constexpr bool KeepsAscii(const unsigned char (&bytes)[256]) {
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    if (bytes[byte] != byte) return false;
  }
  return true;
}

struct ByteTable {
  const unsigned char* bytes;
  bool keeps_ascii;
};

constexpr ByteTable TableOf(const unsigned char (&bytes)[256]) {
  return {bytes, KeepsAscii(bytes)};
}

struct ByteTables {
  ByteTable to_ansi;
  ByteTable to_console;
};

constexpr ByteTables TablesOf(ConsoleCharset charset) {
  switch (charset) {
    case ConsoleCharset::Cp437:
      return {TableOf(kOem437ToAnsi), TableOf(kAnsiToOem437)};
    case ConsoleCharset::Iso8859_1:
      return {TableOf(kOem28591ToAnsi), TableOf(kAnsiToOem28591)};
    case ConsoleCharset::Iso8859_15:
      return {TableOf(kOem28605ToAnsi), TableOf(kAnsiToOem28605)};
    case ConsoleCharset::Cp1252:
      return {TableOf(kOem1252ToAnsi), TableOf(kAnsiToOem1252)};
    case ConsoleCharset::Cp850:
    default:  // UTF-8 is converted character by character, never through these tables
      return {TableOf(kOem850ToAnsi), TableOf(kAnsiToOem850)};
  }
}

ConsoleCharset console_charset = ConsoleCharset::Cp850;
constinit ByteTables console_tables = TablesOf(ConsoleCharset::Cp850);

constexpr uint64_t kHighBits = 0x8080808080808080;

bool HasHighByteIn(const ByteBlock& block) {
  uint64_t halves[2];
  std::memcpy(halves, &block, sizeof halves);
  return ((halves[0] | halves[1]) & kHighBits) != 0;
}

// Sixteen bytes at a time: a block all in ASCII is copied as it is, where the table keeps
// ASCII; any other byte is looked up.
std::size_t TranslateBytes(const ByteTable& table, std::string_view source, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(source.data());
  std::size_t left = source.size();
  for (; left >= sizeof(ByteBlock); left -= sizeof(ByteBlock)) {
    ByteBlock block;
    std::memcpy(&block, in, sizeof block);
    if (table.keeps_ascii && !HasHighByteIn(block)) {
      std::memcpy(out, &block, sizeof block);
    } else {
      for (std::size_t i = 0; i < sizeof block; ++i) out[i] = static_cast<char>(table.bytes[in[i]]);
    }
    in += sizeof block;
    out += sizeof block;
  }
  for (std::size_t i = 0; i < left; ++i) out[i] = static_cast<char>(table.bytes[in[i]]);
  return source.size();
}

// Copies the ASCII bytes that `from` begins with, at most `left`, and answers how many. Words
// are stored whole, whatever their bytes: `to` must have room for `left` bytes.
std::size_t CopyAscii(const char* from, std::size_t left, char* to) {
  std::size_t copied = 0;
  for (; left - copied >= 8; copied += 8) {
    uint64_t word;
    std::memcpy(&word, from + copied, sizeof word);
    std::memcpy(to + copied, &word, sizeof word);
    if (const uint64_t high = word & kHighBits; high != 0) return copied + FirstMarkedByte(high);
  }
  for (; copied < left && static_cast<unsigned char>(from[copied]) < 0x80; ++copied) {
    to[copied] = from[copied];
  }
  return copied;
}

// The bytes at the end of a piece that begin a character the next piece may complete: all
// of them well-formed so far, and fewer than the character needs.
bool EndsUnfinished(std::string_view text, std::size_t position, std::size_t length) {
  return position + length == text.size() &&
         posix::utf8::SequenceLength(static_cast<unsigned char>(text[position])) > length;
}

// Each ill-formed subpart and each character beyond U+FFFF becomes one '?'; every unit gives
// one byte, so the output never gets ahead of the input. Runs of ASCII are copied.
// The decoder is inlined here whoever else calls it: a call per character costs a tenth more.
[[gnu::flatten]] Converted Utf8ToAnsi(std::string_view text, bool line_ends, HeldBytes& held,
                                      char* out, std::size_t room) {
  std::size_t position = 0;
  std::size_t written = 0;
  while (position < text.size() && written < room) {
    if (static_cast<unsigned char>(text[position]) < 0x80) {
      const std::size_t left = std::min(text.size() - position, room - written);
      const std::size_t run = CopyAscii(text.data() + position, left, out + written);
      position += run;
      written += run;
      continue;
    }
    char32_t code_point;
    const std::size_t length = posix::utf8::DecodeOne(text, position, code_point);
    if (!line_ends && EndsUnfinished(text, position, length)) {
      std::memcpy(held.bytes, text.data() + position, length);
      held.size = static_cast<uint8_t>(length);
      return {text.size(), written};
    }
    position += length;
    out[written++] = static_cast<char>(posix::UnicodeToAnsi(code_point));
  }
  return {position, written};
}

// The held bytes and the first bytes of the next piece, decoded together as the one unit the
// held bytes began: at most one byte written. Answers the bytes of the piece that unit took.
std::size_t FinishHeld(HeldBytes& held, std::string_view piece, bool line_ends, char* out,
                       std::size_t& written) {
  char joined[8];
  const std::size_t from_piece = std::min(piece.size(), sizeof joined - held.size);
  std::memcpy(joined, held.bytes, held.size);
  std::memcpy(joined + held.size, piece.data(), from_piece);
  const std::string_view text(joined, held.size + from_piece);
  char32_t code_point;
  const std::size_t length = posix::utf8::DecodeOne(text, 0, code_point);
  const std::size_t had = std::exchange(held.size, 0);
  if (!(line_ends && from_piece == piece.size()) && EndsUnfinished(text, 0, length)) {
    std::memcpy(held.bytes, text.data(), length);
    held.size = static_cast<uint8_t>(length);
  } else {
    out[written++] = static_cast<char>(posix::UnicodeToAnsi(code_point));
  }
  // The held bytes always belong to that one unit, however it ends.
  return std::max(length, had) - had;
}

void AnsiToUtf8(std::string_view source, std::string& target) {
  target.clear();
  for (const char byte : source) {
    posix::utf8::Append(posix::AnsiToUnicode(static_cast<unsigned char>(byte)), target);
  }
}

// A source that lies inside the target would be overwritten while it is read, once the
// lengths differ; it is converted from a copy.
bool Overlaps(std::string_view source, const std::string& target) {
  const std::less<const char*> before;
  return !before(source.data(), target.data()) &&
         before(source.data(), target.data() + target.size());
}

void Convert(void (*conversion)(std::string_view, std::string&), std::string_view source,
             std::string& target) {
  if (Overlaps(source, target)) {
    const std::string copy(source);
    conversion(copy, target);
  } else {
    conversion(source, target);
  }
}

void TableToConsole(std::string_view source, std::string& target) {
  target.resize(source.size());
  TranslateBytes(console_tables.to_console, source, target.data());
}

void WholeToAnsi(std::string_view source, std::string& target) {
  target.resize(source.size());
  HeldBytes none;
  target.resize(ConsoleToAnsiPiece(none, source, true, target.data(), target.size()).written);
}

}  // namespace

void posix::UseConsoleCharset(ConsoleCharset charset) {
  console_charset = charset;
  console_tables = TablesOf(charset);
}

std::size_t posix::ConsoleToAnsiAt(std::string_view source, char* out) {
  HeldBytes none;
  return ConsoleToAnsiPiece(none, source, true, out, source.size()).written;
}

Converted ConsoleToAnsiPiece(HeldBytes& held, std::string_view piece, bool line_ends, char* out,
                             std::size_t room) {
  if (console_charset != ConsoleCharset::Utf8) {
    const std::size_t count = std::min(piece.size(), room);
    TranslateBytes(console_tables.to_ansi, piece.substr(0, count), out);
    return {count, count};
  }
  if (room == 0) return {0, 0};
  std::size_t read = 0;
  std::size_t written = 0;
  if (held.size > 0) read = FinishHeld(held, piece, line_ends, out, written);
  // A character still unfinished after the held bytes has taken the whole piece.
  if (held.size > 0) return {piece.size(), written};
  const Converted rest =
      Utf8ToAnsi(piece.substr(read), line_ends, held, out + written, room - written);
  return {read + rest.read, written + rest.written};
}

void AnsiToConsole(std::string_view source, std::string& target) {
  Convert(console_charset == ConsoleCharset::Utf8 ? AnsiToUtf8 : TableToConsole, source, target);
}

void ConsoleToAnsi(std::string_view source, std::string& target) {
  Convert(WholeToAnsi, source, target);
}

}  // namespace platform
