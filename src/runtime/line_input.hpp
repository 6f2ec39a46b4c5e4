// Cutting standard input into lines: LF or CR LF ends a line, any other CR is dropped, and, in
// CR LF style, the end-of-text byte 0x1A ends the input where a line would begin or cuts a line
// short (in LF style it is line content).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "line_scan.hpp"
#include "text_stream.hpp"

namespace runtime {

inline constexpr int kInputEnd = 256;

// A byte, or kInputEnd at the end of the input, after a read failure, or when the stream
// cannot be read (PendingIOError tells those apart).
int NextByte(TextStream& stream);
// AtEndOfInput when nothing is buffered.
bool AtEndOfInputReading(TextStream& stream);
// Asked before every line: answered from the buffer while it holds bytes.
inline bool AtEndOfInput(TextStream& stream) {
  if (stream.OpenState == StreamState::Reading && stream.Cursor < stream.DataEnd) {
    return stream.BufferRef[stream.Cursor] == kEndOfText && InCrLfStyle(stream);
  }
  return AtEndOfInputReading(stream);
}
// The whole line, however long, without its line end; `line` keeps its capacity.
void GetLine(TextStream& stream, std::string& line);
void SkipLine(TextStream& stream);

// A line's bytes as they are handed on: the whole line, or a run of it. `last` marks the end of
// the line, whose line end has then been passed over as SkipLine does.
struct LinePiece {
  std::string_view bytes;
  bool last;
};

// The next run of a line's bytes, in place in the buffer up to the next byte the line rules
// drop, or to the buffer's end; valid until the next read. `last` when the line ends there;
// its line end is then left unread, as GetLine leaves it.
LinePiece NextLineRun(TextStream& stream);
// TakeLinePiece when the line does not lie whole in the buffer.
LinePiece TakeLinePieceReading(TextStream& stream, std::string& whole);

// The next piece of the current line; a line that lies whole in the buffer, the usual case, is
// handed on in place. Where output keeps pace with input, a longer line comes in runs as it is
// read; elsewhere it is gathered whole in `whole`, as GetLine gathers it.
inline LinePiece TakeLinePiece(TextStream& stream, std::string& whole) {
  if (stream.OpenState == StreamState::Reading) {
    const unsigned char* const begin = stream.BufferRef + stream.Cursor;
    const unsigned char* const end = stream.BufferRef + stream.DataEnd;
    const unsigned char* stop = line_scan::FindLineControl(begin, end);
    const std::string_view bytes(reinterpret_cast<const char*>(begin),
                                 static_cast<std::size_t>(stop - begin));
    if (stop != end && *stop == kCr && stop + 1 != end && stop[1] == kLf) ++stop;
    if (stop != end && *stop == kLf) {
      stream.Cursor = static_cast<uint32_t>(stop + 1 - stream.BufferRef);
      return {bytes, true};
    }
  }
  return TakeLinePieceReading(stream, whole);
}

}  // namespace runtime
