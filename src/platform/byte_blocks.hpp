// Bytes looked at many at a time, the same way on every machine: a block of sixteen is one
// vector register where the machine has one, and plain words where it has none.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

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

}  // namespace platform
