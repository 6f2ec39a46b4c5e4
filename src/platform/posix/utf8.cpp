// UTF-8 decoding that gives one unit per maximal ill-formed subpart.
#include "utf8.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform::posix::utf8 {
namespace {

// The length of the sequence a lead byte begins, and the range its second byte must fall in; every
// later byte must lie in 0x80 to 0xBF.
struct LeadByte {
  std::size_t length;  // 0: never starts a character
  unsigned char second_low;
  unsigned char second_high;
};

// The well-formed sequences: the range of the second byte follows from the first one, which
// rules out overlong forms, surrogates and anything above U+10FFFF.
constexpr LeadByte Classify(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Built at compile time from Classify for all 256 bytes; ASCII bytes get length 0 here, so
// SequenceLength answers 1 for them itself.
constexpr auto kLeadBytes = [] {
  std::array<LeadByte, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) table[byte] = Classify(byte);
  return table;
}();

}  // namespace

std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : kLeadBytes[lead].length;
}

std::size_t DecodeOne(std::string_view text, std::size_t position, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[position]);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // Taken before the general walk.
  if (const char32_t two = TwoByteCharacterAt(text, position); two != 0) {
    code_point = two;
    return 2;
  }
  const LeadByte kind = kLeadBytes[lead];
  code_point = kIllFormed;
  if (kind.length == 0) return 1;
  // Keeps the lead's payload bits: for a three-byte lead, 0x7F >> 3 is 0x0F, so 0xE2 gives 2.
  char32_t value = lead & (0x7Fu >> kind.length);
  for (std::size_t i = 1; i < kind.length; ++i) {
    // Text ending inside a sequence: the bytes so far are one ill-formed unit, and code_point
    // stays kIllFormed, so E2 82 at the end answers 2.
    if (position + i >= text.size()) return i;
    const auto byte = static_cast<unsigned char>(text[position + i]);
    const unsigned char low = i == 1 ? kind.second_low : 0x80;
    const unsigned char high = i == 1 ? kind.second_high : 0xBF;
    // A byte out of range ends the unit before it and begins the next one: E0 80 answers 1, since
    // 0x80 lies below 0xA0.
    if (byte < low || byte > high) return i;
    value = (value << 6) | (byte & 0x3Fu);
  }
  code_point = value;
  return kind.length;
}

// The byte count follows from the code point's size: U+20AC gives E2 82 AC.
void Append(char32_t code_point, std::string& target) {
  const auto put = [&target](char32_t byte) { target.push_back(static_cast<char>(byte)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

}  // namespace platform::posix::utf8
