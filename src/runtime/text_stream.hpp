// Buffered text streams on platform handles. No operation raises: a failure leaves its code
// in PendingIOError, and the caller runs CheckIO after each statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "../platform/platform.hpp"

namespace runtime {

enum class StreamState : uint16_t { Unbound = 0, Closed, Reading, Writing };

// Room for the largest buffer any platform asks for; a stream uses StreamBufferSize() of it.
inline constexpr uint32_t kStorageSize = platform::kLargestStreamBuffer;
// Room for the longest name any platform takes and its zero byte.
inline constexpr std::size_t kBoundNameSize = platform::kLongestPathNameAnywhere + 1;
inline constexpr uint16_t kCrLfStyle = 1;
inline constexpr unsigned char kEndOfText = 0x1A;
inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kLf = 0x0A;

// The stream layer's own codes, and the I/O codes that have a message of their own; every
// other code is a platform error number.
namespace io {
inline constexpr int32_t kReadBeyondEnd = 100;
inline constexpr int32_t kDiskFull = 101;
inline constexpr int32_t kNotBound = 102;
inline constexpr int32_t kNotOpen = 103;
inline constexpr int32_t kNotOpenForInput = 104;
inline constexpr int32_t kNotOpenForOutput = 105;
inline constexpr int32_t kInvalidNumericInput = 106;
}  // namespace io

struct TextStream;
// Returns 0 or an I/O error code.
using StreamAction = int32_t (*)(TextStream&);

// A stream owns its buffer and is known by its address: it is never copied, since a copy would
// write into the original's buffer.
struct Uncopyable {
  Uncopyable() = default;
  Uncopyable(const Uncopyable&) = delete;
  Uncopyable& operator=(const Uncopyable&) = delete;
};

inline constexpr std::size_t kMaxTiedStreams = 2;

struct TextStream {
  platform::Handle SystemHandle{};
  StreamState OpenState{};
  uint16_t StyleBits{};
  uint32_t Capacity{};
  uint32_t Cursor{};   // Reading: next unread byte. Writing: bytes waiting.
  uint32_t DataEnd{};  // Reading: valid bytes in the buffer.
  unsigned char* BufferRef{};
  StreamAction OpenAction{};
  StreamAction TransferAction{};
  StreamAction LineEndAction{};
  StreamAction CloseAction{};
  char BoundName[kBoundNameSize]{};  // zero-terminated; empty for a standard handle
  // Reading: the streams written out before a read that may wait (see TieOutputs).
  TextStream* Tied[kMaxTiedStreams]{};
  [[no_unique_address]] Uncopyable NotCopied{};
  unsigned char Storage[kStorageSize]{};
};

extern TextStream StandardInput;
extern TextStream StandardOutput;
// The style of the console streams, the platform's own: CR LF on Windows, LF on Linux.
inline uint8_t DefaultStyleBits() {
  return platform::ConsoleLinesEndInCrLf() ? kCrLfStyle : 0;
}

// CR LF style: lines end in CR LF, and 0x1A ends the text read. Otherwise lines end in LF
// alone and 0x1A is a byte like any other.
inline bool InCrLfStyle(const TextStream& stream) {
  return (stream.StyleBits & kCrLfStyle) != 0;
}
// The bytes of a line end in a style.
std::string_view LineEndOf(uint16_t style_bits);

// The code of the last failed operation, 0 when none. It is asked after every statement
// that may fail, so the questions are inline.
inline thread_local int32_t PendingIOError = 0;

inline void SetPendingIOError(int32_t code) {
  PendingIOError = code;
}
inline int32_t PeekPendingIOError() {
  return PendingIOError;
}
int32_t TakePendingIOError();

// The stream whose opening, write-out or closing failed last, for the message that names it;
// null when none has. Reading is not noted: standard input is the only stream read, so a failed
// copy with no stream noted arose reading it.
inline const TextStream* FailedStream = nullptr;

void BindStream(TextStream& stream, const std::string& name);
// Ties a reading stream to the streams that show what it read, where the platform keeps output
// in pace with input: after a read that came back short, the next one may wait, so everything
// read so far is written out to them first. Elsewhere nothing is tied.
void TieOutputs(TextStream& input, TextStream& first, TextStream& second);
int32_t OpenInput(TextStream& stream);
int32_t OpenOutput(TextStream& stream);
void PutChar(TextStream& stream, unsigned char byte);
int32_t FlushStream(TextStream& stream);
int32_t CloseStream(TextStream& stream);

// The stream core's start-up: both standard streams Closed and never bound, no code pending.
void StartStreamCore();
// Its shutdown: whatever standard output still holds goes out; a code this leaves is ignored.
void ShutDownStreamCore();
bool EnsureReading(TextStream& stream);
bool EnsureWriting(TextStream& stream);

// The action of a stream with nothing to do at that step.
int32_t NoAction(TextStream& stream);
// PutBytes when the buffer may fill up, or the stream may not be open yet.
void PutBytesWritingOut(TextStream& stream, const void* bytes, std::size_t count);
// PutLineEnd when the buffer may fill up, or the stream may not be open yet.
void PutLineEndWritingOut(TextStream& stream);

// FreeSpace when the buffer is full, or the stream may not be open yet.
std::span<unsigned char> FreeSpaceWritingOut(TextStream& stream);
// Writes out a buffer the puts have filled; false when that failed, its code then pending (the
// bytes waiting are dropped, as every failed write-out drops them).
bool WriteOutFullBuffer(TextStream& stream);

// The free part of a writing stream's buffer, for bytes made in place; empty when the stream
// cannot be written (a code is then pending). A full buffer is written out first.
inline std::span<unsigned char> FreeSpace(TextStream& stream) {
  if (stream.OpenState == StreamState::Writing && stream.Cursor < stream.Capacity) {
    return {stream.BufferRef + stream.Cursor, stream.Capacity - stream.Cursor};
  }
  return FreeSpaceWritingOut(stream);
}

// Takes `count` bytes made in FreeSpace as put: a buffer they fill is written out at once, as
// PutBytes does. False when that write-out failed; its code is left pending.
inline bool TakeMadeBytes(TextStream& stream, std::size_t count) {
  stream.Cursor += static_cast<uint32_t>(count);
  return stream.Cursor < stream.Capacity || WriteOutFullBuffer(stream);
}

// Every line takes a few puts: the path where the bytes just go into the buffer is inline.
inline void PutBytes(TextStream& stream, const void* bytes, std::size_t count) {
  if (stream.OpenState == StreamState::Writing && count < stream.Capacity - stream.Cursor) {
    // An empty piece may have no bytes to point at.
    if (count != 0) std::memcpy(stream.BufferRef + stream.Cursor, bytes, count);
    stream.Cursor += static_cast<uint32_t>(count);
  } else {
    PutBytesWritingOut(stream, bytes, count);
  }
}

inline void PutString(TextStream& stream, const std::string& text) {
  PutBytes(stream, text.data(), text.size());
}

// The step after a line end: a character device is written out there.
inline void RunLineEndAction(TextStream& stream) {
  if (stream.LineEndAction == NoAction) return;
  if (const int32_t code = stream.LineEndAction(stream); code != 0) SetPendingIOError(code);
}

// Every line has one: a line end into a buffer with room for CR LF is inline.
inline void PutLineEnd(TextStream& stream) {
  if (stream.OpenState == StreamState::Writing && stream.Cursor + 2 < stream.Capacity) {
    unsigned char* at = stream.BufferRef + stream.Cursor;
    if (InCrLfStyle(stream)) {
      at[0] = kCr;
      at[1] = kLf;
      stream.Cursor += 2;
    } else {
      at[0] = kLf;
      stream.Cursor += 1;
    }
    RunLineEndAction(stream);
  } else {
    PutLineEndWritingOut(stream);
  }
}

}  // namespace runtime
