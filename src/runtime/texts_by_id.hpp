// The runtime's French texts, read from the program's string table in the ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../text_ids.hpp"

namespace runtime {

using texts::TextId;

// A text of the string table holds at most 255 bytes and its closing zero.
inline constexpr std::size_t kTextSize = 256;

// The text of `id`, empty where the string table lacks it.
std::string TextById(TextId id);
// The text of `id` into a fixed area of `size` bytes, ended by a zero byte; its length.
std::size_t LoadTextById(TextId id, char* text, std::size_t size);

}  // namespace runtime
