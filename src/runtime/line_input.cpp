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

void Append(std::string& line, std::string_view run) {
  if (const std::size_t needed = line.size() + run.size(); needed > line.capacity()) {
    Grow(line, needed);
  }
  line.append(run);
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

// Nothing buffered, or the stream not open yet: the answer takes a byte.
bool AtEndOfInputReading(TextStream& stream) {
  if (NextByte(stream) == kInputEnd) return true;
  --stream.Cursor;
  return false;
}

LinePiece NextLineRun(TextStream& stream) {
  if (!IsReading(stream) && !EnsureReading(stream)) return {{}, true};
  if (stream.Cursor == stream.DataEnd && !Refill(stream)) return {{}, true};
  const unsigned char* const run = stream.BufferRef + stream.Cursor;
  const unsigned char* const end = stream.BufferRef + stream.DataEnd;
  const unsigned char* const stop = FindLineControl(run, end);
  std::string_view bytes(reinterpret_cast<const char*>(run), static_cast<std::size_t>(stop - run));
  stream.Cursor = static_cast<uint32_t>(stop - stream.BufferRef);
  if (stop == end) return {bytes, false};  // the buffer is used up: the next run refills
  if (*stop == kLf) return {bytes, true};  // left for SkipLine
  ++stream.Cursor;                         // a CR is dropped, an end-of-text byte ends the line
  if (*stop == kEndOfText) {
    if (InCrLfStyle(stream)) return {bytes, true};
    return {{bytes.data(), bytes.size() + 1}, false};  // in LF style it is content
  }
  return {bytes, stop + 1 != end && stop[1] == kLf};  // CR LF, the usual line end
}

// Taken straight from the buffer a run at a time, however long the line.
void GetLine(TextStream& stream, std::string& line) {
  line.clear();
  for (;;) {
    const LinePiece run = NextLineRun(stream);
    if (!run.bytes.empty()) Append(line, run.bytes);
    if (run.last) return;
  }
}

LinePiece TakeLinePieceReading(TextStream& stream, std::string& whole) {
  if (!platform::OutputKeepsPace()) {
    GetLine(stream, whole);
    SkipLine(stream);
    return {whole, true};
  }
  const LinePiece run = NextLineRun(stream);
  if (!run.last) return run;
  // The rest of a line cut by an end-of-text byte is passed over by reading on, which would
  // overwrite the run: it is kept aside first. An LF in the buffer is passed over in place.
  const bool lf_here = stream.Cursor < stream.DataEnd && stream.BufferRef[stream.Cursor] == kLf;
  LinePiece kept = run;
  if (!lf_here && !run.bytes.empty()) kept.bytes = whole.assign(run.bytes);
  SkipLine(stream);
  return kept;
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
