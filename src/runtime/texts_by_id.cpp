// The runtime's texts read from the program's string table by name.
#include "texts_by_id.hpp"

#include "../platform/platform.hpp"

namespace runtime {

std::string TextById(TextId id) {
  char text[kTextSize];
  return std::string(text, LoadTextById(id, text, sizeof text));
}

std::size_t LoadTextById(TextId id, char* text, std::size_t size) {
  return platform::LoadText(static_cast<uint32_t>(id), text, size);
}

}  // namespace runtime
