// The console's OEM code page and the ANSI code page are the system's own.
#include <algorithm>
#include <new>

#include "../platform.hpp"
#include "windows.hpp"

namespace platform {
namespace {

using Conversion = BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD);

// The system converts through a wide copy of its own, taken from the heap and counted in
// int: a long text goes a piece at a time, so that neither can fail for its length alone.
constexpr std::size_t kPiece = 64 * 1024;

// A piece of a double-byte code page never ends between the two bytes of a character.
std::size_t PieceLength(UINT code_page, bool double_byte, const char* text, std::size_t left) {
  if (left <= kPiece) return left;
  if (!double_byte) return kPiece;
  std::size_t length = 0;
  while (length < kPiece) length += ::IsDBCSLeadByteEx(code_page, text[length]) ? 2 : 1;
  return std::min(length, left);
}

void ConvertInPieces(Conversion convert, UINT source_code_page, std::string_view source,
                     std::string& target) {
  target.assign(source);
  CPINFO info;
  const bool double_byte = ::GetCPInfo(source_code_page, &info) && info.MaxCharSize > 1;
  for (std::size_t at = 0; at < target.size();) {
    char* const piece = target.data() + at;
    const std::size_t length =
        PieceLength(source_code_page, double_byte, piece, target.size() - at);
    // Nothing but the system's own copy can fail here.
    if (!convert(piece, piece, static_cast<DWORD>(length))) throw std::bad_alloc();
    at += length;
  }
}

}  // namespace

void AnsiToConsole(std::string_view source, std::string& target) {
  ConvertInPieces(::CharToOemBuffA, CP_ACP, source, target);
}

void ConsoleToAnsi(std::string_view source, std::string& target) {
  ConvertInPieces(::OemToCharBuffA, CP_OEMCP, source, target);
}

// A piece is at most a stream buffer's free part: far below what the system converts at once.
// The OEM code page keeps lengths, so nothing is ever held back.
Converted ConsoleToAnsiPiece(HeldBytes&, std::string_view piece, bool, char* out,
                             std::size_t room) {
  const std::size_t count = std::min(piece.size(), room);
  if (count == 0) return {0, 0};
  if (!::OemToCharBuffA(piece.data(), out, static_cast<DWORD>(count))) throw std::bad_alloc();
  return {count, count};
}

}  // namespace platform
