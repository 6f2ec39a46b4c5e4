// Bytes looked at many at a time, the same way on every machine: a block of sixteen is one
// vector register where the machine has one, and plain words where it has none.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

using ByteBlock = unsigned char __attribute__((vector_size(16)));
inline constexpr std::ptrdiff_t kByteBlockSize = sizeof(ByteBlock);

// The index of the first byte in memory that has a bit set, among the eight of a word,
// whatever the machine's byte order; `marks` is not zero.
inline unsigned FirstMarkedByte(uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<unsigned>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<unsigned>(std::countl_zero(marks)) / 8;
  }
}

// One bit per byte of the block, bit i for byte i in memory, set where the byte is 0x80 or
// above.
inline unsigned HighBytesOf(const ByteBlock& block) {
#if defined(__SSE2__)
  __m128i bytes;
  std::memcpy(&bytes, &block, sizeof bytes);
  return static_cast<unsigned>(_mm_movemask_epi8(bytes));
#else
  unsigned marks = 0;
  for (unsigned i = 0; i < sizeof block; ++i) marks |= static_cast<unsigned>(block[i] >> 7) << i;
  return marks;
#endif
}

inline ByteBlock LoadBlock(const void* at) {
  ByteBlock block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

inline void StoreBlock(void* at, const ByteBlock& block) {
  std::memcpy(at, &block, sizeof block);
}

}  // namespace platform
