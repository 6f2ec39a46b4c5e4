// The console's character set is the locale's (console_charset.hpp). The single-byte code
// pages convert through tables and UTF-8 character by character; every table is generated
// from Windows' own conversion (tools/gen_codepage_tables.sh).
#include "codepage.hpp"

#include <algorithm>
#include <bit>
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

// 8 when the eight bytes at `position` are there, fit `room` and are all ASCII, else 0.
inline std::size_t AsciiWordAt(std::string_view text, std::size_t position, std::size_t room) {
  constexpr std::size_t kWord = sizeof(uint64_t);
  if (text.size() - position < kWord || room < kWord) return 0;
  uint64_t word;
  std::memcpy(&word, text.data() + position, kWord);
  return (word & 0x8080808080808080) == 0 ? kWord : 0;
}

// Sixteen bytes at a time, copied as they are, and the bytes above 0x7F then looked up: ASCII
// is the same in every table that keeps it, and most text is ASCII.
std::size_t TranslateBytes(const ByteTable& table, std::string_view source, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(source.data());
  std::size_t left = source.size();
  for (; table.keeps_ascii && left >= sizeof(ByteBlock); left -= sizeof(ByteBlock)) {
    const ByteBlock block = LoadBlock(in);
    StoreBlock(out, block);
    for (unsigned high = HighBytesOf(block); high != 0; high &= high - 1) {
      const unsigned at = static_cast<unsigned>(std::countr_zero(high));
      out[at] = static_cast<char>(table.bytes[in[at]]);
    }
    in += sizeof block;
    out += sizeof block;
  }
  // What is left, fewer than sixteen bytes: eight copied at once where they are ASCII.
  if (table.keeps_ascii && AsciiWordAt({reinterpret_cast<const char*>(in), left}, 0, left)) {
    std::memcpy(out, in, sizeof(uint64_t));
    in += sizeof(uint64_t);
    out += sizeof(uint64_t);
    left -= sizeof(uint64_t);
  }
  for (std::size_t i = 0; i < left; ++i) out[i] = static_cast<char>(table.bytes[in[i]]);
  return source.size();
}

// The bytes at the end of a piece that begin a character the next piece may complete: all
// of them well-formed so far, and fewer than the character needs.
bool EndsUnfinished(std::string_view text, std::size_t position, std::size_t length) {
  return position + length == text.size() &&
         posix::utf8::SequenceLength(static_cast<unsigned char>(text[position])) > length;
}

// Each ill-formed subpart and each character beyond U+FFFF becomes one '?'; every unit gives
// one byte, so the output never gets ahead of the input. Sixteen bytes are copied at a time
// and kept as far as they are ASCII; the character after them is decoded.
// The decoder is inlined here whoever else calls it: a call per character costs a tenth more.
[[gnu::flatten]] Converted Utf8ToAnsi(std::string_view text, bool line_ends, HeldBytes& held,
                                      char* out, std::size_t room) {
  std::size_t position = 0;
  std::size_t written = 0;
  while (position < text.size() && written < room) {
    if (text.size() - position >= sizeof(ByteBlock) && room - written >= sizeof(ByteBlock)) {
      const ByteBlock block = LoadBlock(text.data() + position);
      StoreBlock(out + written, block);
      const unsigned high = HighBytesOf(block);
      const std::size_t ascii = high == 0 ? sizeof block : std::countr_zero(high);
      position += ascii;
      written += ascii;
      if (high == 0) continue;
    } else if (static_cast<unsigned char>(text[position]) < 0x80) {
      // Near the end of the piece or of the room: eight at a time where they are all ASCII.
      if (const std::size_t ascii = AsciiWordAt(text, position, room - written); ascii != 0) {
        std::memcpy(out + written, text.data() + position, ascii);
        position += ascii;
        written += ascii;
      } else {
        out[written++] = text[position++];
      }
      continue;
    }
    if (const char32_t two = posix::utf8::TwoByteCharacterAt(text, position); two != 0) {
      out[written++] = static_cast<char>(posix::UnicodeToAnsi(two));
      position += 2;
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
  if (from_piece != 0) std::memcpy(joined + held.size, piece.data(), from_piece);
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
