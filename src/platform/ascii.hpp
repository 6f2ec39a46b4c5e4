// ASCII letters upper-cased, every other byte kept: the same on every platform and in every
// character set that extends ASCII.
#pragma once

#include <string>

namespace platform {

inline void AsciiUpperCase(std::string& text) {
  for (char& byte : text) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - ('a' - 'A'));
  }
}

}  // namespace platform
