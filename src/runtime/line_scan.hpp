// The scan of the line rules: the first byte of a buffer that is not plain line content, sixteen
// bytes at a time. Inline, since it runs over every byte read.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../platform/byte_blocks.hpp"
#include "text_stream.hpp"

namespace runtime::line_scan {

constexpr unsigned char kFirstPlainByte = 0x20;  // every byte with a role lies below it

// 0x1A is a line control in CR LF style only; the scan stops at it in either style, and the
// rare stop in LF style takes it as content.
inline bool IsLineControl(unsigned char byte) {
  return byte == kLf || byte == kCr || byte == kEndOfText;
}

using platform::ByteBlock;
constexpr std::ptrdiff_t kBlockSize = platform::kByteBlockSize;

// The index of the first byte below 0x20 among the sixteen at `at`, or 16.
inline unsigned FirstLowByteIn(const unsigned char* at) {
  const ByteBlock block = platform::LoadBlock(at);
  const unsigned marks =
      platform::HighBytesOf(reinterpret_cast<ByteBlock>(block < kFirstPlainByte));
  return marks == 0 ? kBlockSize : static_cast<unsigned>(std::countr_zero(marks));
}

// Past the bytes of 0x20 and above: the first byte below 0x20 in [begin, end), or `end`.
inline const unsigned char* SkipPlainBytes(const unsigned char* begin, const unsigned char* end) {
  if (end - begin < kBlockSize) {
    return std::find_if(begin, end, [](unsigned char byte) { return byte < kFirstPlainByte; });
  }
  // The last block ends at `end`: the bytes it shares with the one before are known plain.
  const unsigned char* const last = end - kBlockSize;
  for (; begin < last; begin += kBlockSize) {
    if (const unsigned at = FirstLowByteIn(begin); at != kBlockSize) return begin + at;
  }
  return last + FirstLowByteIn(last);
}

// The first byte in [begin, end) that is not plain line content.
inline const unsigned char* FindLineControl(const unsigned char* begin, const unsigned char* end) {
  for (;;) {
    begin = SkipPlainBytes(begin, end);
    if (begin == end || IsLineControl(*begin)) return begin;
    ++begin;  // a tab, a zero byte ...: content like any other
  }
}

}  // namespace runtime::line_scan
