// UTF-8, decoded by the Unicode substitution practice: every maximal ill-formed subpart is
// one unit of its own, so a broken sequence never swallows the characters after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::posix::utf8 {

// What DecodeOne delivers for an ill-formed subpart.
inline constexpr char32_t kIllFormed = 0xFFFFFFFF;

// The character of two bytes at `position` (< text.size()), U+0080 to U+07FF: the accented
// letters, the most frequent characters after ASCII. 0 when the bytes there are not one.
inline char32_t TwoByteCharacterAt(std::string_view text, std::size_t position) {
  const auto lead = static_cast<unsigned char>(text[position]);
  if (lead < 0xC2 || lead > 0xDF || text.size() - position < 2) return 0;
  const auto trail = static_cast<unsigned char>(text[position + 1]);
  if ((trail & 0xC0) != 0x80) return 0;
  return (static_cast<char32_t>(lead & 0x1F) << 6) | (trail & 0x3Fu);
}

// Decodes the unit that starts at `position` (< text.size()) into `code_point` and answers
// its length in bytes, at least 1.
std::size_t DecodeOne(std::string_view text, std::size_t position, char32_t& code_point);

// The length of the well-formed characters that `lead` begins, 0 for a byte that begins none.
std::size_t SequenceLength(unsigned char lead);

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void Append(char32_t code_point, std::string& target);

}  // namespace platform::posix::utf8
