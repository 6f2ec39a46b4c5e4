// The ids of the runtime's texts in the program's string table, by name.
#pragma once

#include <cstdint>

namespace texts {

enum class TextId : uint32_t {
#define KELVOR_TEXT(id, name, text) name = id,
#include "texts.def"
#undef KELVOR_TEXT
};

}  // namespace texts
