// The line rules written plainly, byte by byte, apart from the buffered implementation:
// tests compare the two on inputs the tables do not list.
#pragma once

#include <string>
#include <vector>

namespace model {

// `end`, when given, receives where the input ended: at the 0x1A that ended it, or at the end
// of the data; nothing after it may be read. Without `end_of_text` (LF style) 0x1A is content.
inline std::vector<std::string> Lines(const std::string& data, std::size_t* end = nullptr,
                                      bool end_of_text = true) {
  constexpr char kLf = '\n', kCr = '\r';
  const auto is_end = [end_of_text](char byte) { return end_of_text && byte == '\x1A'; };
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size() && !is_end(data[i])) {
    std::string line;
    for (; i < data.size(); ++i) {
      if (data[i] == kLf) {
        ++i;
        break;
      }
      if (data[i] == kCr) continue;
      if (is_end(data[i])) {
        // The rest of a cut line is skipped through its LF; another 0x1A ends the input.
        for (++i; i < data.size() && data[i] != kLf; ++i) {
          if (is_end(data[i])) {
            lines.push_back(line);
            if (end != nullptr) *end = i;
            return lines;
          }
        }
        if (i < data.size()) ++i;
        break;
      }
      line.push_back(data[i]);
    }
    lines.push_back(line);
  }
  if (end != nullptr) *end = i;
  return lines;
}

}  // namespace model
