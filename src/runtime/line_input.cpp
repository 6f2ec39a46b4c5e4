// The line rules over a reading stream's buffer: where a line ends and what it holds.
#include "line_input.hpp"

#include <algorithm>

#include "line_scan.hpp"

namespace runtime {
namespace {

using line_scan::FindLineControl;

bool IsReading(const TextStream& stream) {
  return stream.OpenState == StreamState::Reading;
}

// The refill of a stream whose data has ended: nothing, without asking the platform again (a
// terminal would wait for more).
int32_t NoMoreData(TextStream& stream) {
  stream.Cursor = 0;
  stream.DataEnd = 0;
  return 0;
}

// Once the data has ended, refills deliver nothing. In CR LF style the buffer also holds one
// end-of-text byte that no operation consumes, so later questions are answered from the buffer;
// in LF style, where that byte is data, the buffer stays empty.
void StoreEndMarker(TextStream& stream) {
  stream.TransferAction = NoMoreData;
  stream.Cursor = 0;
  stream.DataEnd = 0;
  if (InCrLfStyle(stream)) {
    stream.BufferRef[0] = kEndOfText;
    stream.DataEnd = 1;
  }
}

// Refills an empty buffer. False when there is nothing to read: a failure (left pending) or
// the end of the data (marker stored).
bool Refill(TextStream& stream) {
  if (const int32_t code = stream.TransferAction(stream); code != 0) {
    SetPendingIOError(code);
    return false;
  }
  if (stream.DataEnd == 0) {
    StoreEndMarker(stream);
    return false;
  }
  return true;
}

// Growing by half, where a string would double, keeps a very long line within 1.5 times its
// length; the grown string keeps its capacity for the lines after it.
[[gnu::noinline]] void Grow(std::string& line, std::size_t needed) {
  std::string larger;
  larger.reserve(std::max(needed, line.capacity() + line.capacity() / 2));
  larger.assign(line);
  line.swap(larger);
}

void Append(std::string& line, const unsigned char* run, std::size_t length) {
  if (const std::size_t needed = line.size() + length; needed > line.capacity()) {
    Grow(line, needed);
  }
  line.append(reinterpret_cast<const char*>(run), length);
}

}  // namespace

int NextByte(TextStream& stream) {
  if (!IsReading(stream) && !EnsureReading(stream)) return kInputEnd;
  if (stream.Cursor >= stream.DataEnd && !Refill(stream)) return kInputEnd;
  const unsigned char byte = stream.BufferRef[stream.Cursor];
  if (byte == kEndOfText && InCrLfStyle(stream)) return kInputEnd;
  ++stream.Cursor;
  return byte;
}

bool AtEndOfInput(TextStream& stream) {
  if (IsReading(stream) && stream.Cursor < stream.DataEnd) {
    return stream.BufferRef[stream.Cursor] == kEndOfText && InCrLfStyle(stream);
  }
  if (NextByte(stream) == kInputEnd) return true;
  --stream.Cursor;
  return false;
}

// Taken straight from the buffer a run at a time, up to the next line control, however long
// the line.
void GetLine(TextStream& stream, std::string& line) {
  line.clear();
  if (!IsReading(stream) && !EnsureReading(stream)) return;
  for (;;) {
    if (stream.Cursor == stream.DataEnd && !Refill(stream)) return;
    const unsigned char* run = stream.BufferRef + stream.Cursor;
    const unsigned char* end = stream.BufferRef + stream.DataEnd;
    const unsigned char* stop = FindLineControl(run, end);
    if (stop != run) Append(line, run, static_cast<std::size_t>(stop - run));
    stream.Cursor = static_cast<uint32_t>(stop - stream.BufferRef);
    if (stop == end) continue;  // the buffer is used up: refill
    if (*stop == kLf) return;   // left for SkipLine
    ++stream.Cursor;            // a CR is dropped, an end-of-text byte ends the line
    if (*stop == kEndOfText) {
      if (InCrLfStyle(stream)) return;
      line.push_back(static_cast<char>(kEndOfText));
      continue;
    }
    if (stop + 1 != end && stop[1] == kLf) return;  // CR LF, the usual line end
  }
}

// The usual case, the LF that GetLine left, is taken without a call to NextByte.
void SkipLine(TextStream& stream) {
  if (IsReading(stream) && stream.Cursor < stream.DataEnd &&
      stream.BufferRef[stream.Cursor] == kLf) {
    ++stream.Cursor;
    return;
  }
  for (;;) {
    const int byte = NextByte(stream);
    if (byte == kInputEnd || byte == kLf) return;
  }
}

}  // namespace runtime
