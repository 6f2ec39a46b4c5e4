// Binding, opening, writing, flushing and closing text streams, and their platform actions.
#include "text_stream.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace runtime {

TextStream StandardInput{.OpenState = StreamState::Closed};
TextStream StandardOutput{.OpenState = StreamState::Closed};
std::string_view LineEndOf(uint16_t style_bits) {
  return (style_bits & kCrLfStyle) ? "\r\n" : "\n";
}

namespace {

// A failure code of `stream`'s own, noted as the stream's.
int32_t Noted(const TextStream& stream, int32_t code) {
  if (code != 0) FailedStream = &stream;
  return code;
}

// After a read that came back short the next one may wait: what was read goes out first.
int32_t WriteOutTied(TextStream& stream) {
  for (TextStream* tied : stream.Tied) {
    if (tied == nullptr || tied->OpenState != StreamState::Writing) continue;
    if (const int32_t code = tied->TransferAction(*tied); code != 0) return code;
  }
  return 0;
}

// The refill of a reading stream: one platform read of a whole buffer.
int32_t FillBuffer(TextStream& stream) {
  if (stream.DataEnd < stream.Capacity) {
    if (const int32_t code = WriteOutTied(stream); code != 0) return code;
  }
  stream.Cursor = 0;
  const int32_t code =
      platform::ReadFile(stream.SystemHandle, stream.BufferRef, stream.Capacity, stream.DataEnd);
  // The writer closing its end of the pipe is the normal end of the data.
  return code == platform::error::kBrokenPipe ? 0 : code;
}

// The write-out of a writing stream. On failure the waiting bytes are discarded all the same:
// later writes start afresh.
int32_t DrainBuffer(TextStream& stream) {
  const uint32_t waiting = std::exchange(stream.Cursor, 0);
  if (waiting == 0) return 0;
  return Noted(stream, platform::WriteFile(stream.SystemHandle, stream.BufferRef, waiting));
}

int32_t ReleaseHandle(TextStream& stream) {
  stream.OpenState = StreamState::Closed;
  return Noted(stream, platform::CloseHandle(stream.SystemHandle));
}

// A name longer than the system takes is refused at opening, never cut short: a shortened
// name would put the data into another file.
int32_t RefuseLongName(TextStream& stream) {
  stream.OpenState = StreamState::Closed;
  return Noted(stream, platform::error::kFilenameTooLong);
}

// An opened stream starts empty, with the actions of its direction.
void ChooseActions(TextStream& stream) {
  stream.Cursor = 0;
  stream.DataEnd = 0;
  stream.TransferAction = stream.OpenState == StreamState::Reading ? FillBuffer : DrainBuffer;
  stream.CloseAction = ReleaseHandle;
  stream.LineEndAction = NoAction;
}

// A file created by its name (named streams are only ever opened for writing here), or the
// standard handle of the stream's direction, which closing leaves open.
int32_t TakeHandle(TextStream& stream) {
  if (stream.BoundName[0] != '\0') {
    return platform::CreateForWriting(stream.BoundName, stream.SystemHandle);
  }
  stream.Capacity = platform::StreamBufferSize();
  stream.BufferRef = stream.Storage;
  stream.CloseAction = NoAction;
  const bool reading = stream.OpenState == StreamState::Reading;
  return platform::GetStdHandle(reading ? platform::StdHandle::Input : platform::StdHandle::Output,
                                stream.SystemHandle);
}

// Written into a character device, a stream is written out at every line end; a handle whose
// kind the platform cannot tell is refused and closed, a standard one too.
int32_t FitWritingToKind(TextStream& stream) {
  switch (platform::KindOf(stream.SystemHandle)) {
    case platform::HandleKind::Unknown:
      platform::CloseHandle(stream.SystemHandle);
      return io::kNotOpenForOutput;
    case platform::HandleKind::Char:
      stream.LineEndAction = DrainBuffer;
      return 0;
    case platform::HandleKind::Other:
      return 0;
  }
  return 0;
}

int32_t AcquireHandle(TextStream& stream) {
  ChooseActions(stream);
  int32_t code = TakeHandle(stream);
  if (code == 0 && stream.OpenState == StreamState::Writing) code = FitWritingToKind(stream);
  if (code != 0) stream.OpenState = StreamState::Closed;
  return Noted(stream, code);
}

int32_t Open(TextStream& stream, StreamState state) {
  if (stream.OpenState == StreamState::Unbound) return io::kNotBound;
  if (stream.OpenState == StreamState::Reading || stream.OpenState == StreamState::Writing) {
    CloseStream(stream);
  }
  stream.OpenState = state;
  // A standard stream opened without binding still holds the zeros of process start.
  if (stream.BoundName[0] == '\0' && stream.OpenAction == nullptr) {
    stream.OpenAction = AcquireHandle;
  }
  const int32_t code = stream.OpenAction(stream);
  if (code != 0) SetPendingIOError(code);
  return code;
}

bool IsOpen(const TextStream& stream) {
  return stream.OpenState == StreamState::Reading || stream.OpenState == StreamState::Writing;
}

}  // namespace

int32_t NoAction(TextStream&) {
  return 0;
}

bool WriteOutFullBuffer(TextStream& stream) {
  if (const int32_t code = stream.TransferAction(stream); code != 0) {
    SetPendingIOError(code);
    return false;
  }
  return true;
}

// PutBytes when the buffer may fill up, or the stream may not be open yet.
void PutBytesWritingOut(TextStream& stream, const void* bytes, std::size_t count) {
  if (stream.OpenState != StreamState::Writing && !EnsureWriting(stream)) return;
  const unsigned char* next = static_cast<const unsigned char*>(bytes);
  for (;;) {
    const std::size_t free = stream.Capacity - stream.Cursor;
    if (count < free) {
      if (count > 0) std::memcpy(stream.BufferRef + stream.Cursor, next, count);
      stream.Cursor += static_cast<uint32_t>(count);
      return;
    }
    // A write that fills the buffer writes it out at once.
    if (free > 0) std::memcpy(stream.BufferRef + stream.Cursor, next, free);
    stream.Cursor = stream.Capacity;
    next += free;
    count -= free;
    if (!WriteOutFullBuffer(stream)) return;
  }
}

namespace {

// The write-out step shared by PutLineEnd and FlushStream.
int32_t WriteOut(TextStream& stream, StreamAction action) {
  int32_t code = 0;
  if (stream.OpenState == StreamState::Writing) {
    code = action(stream);
  } else if (!IsOpen(stream) && &stream != &StandardOutput) {
    code = io::kNotOpen;
  }
  if (code != 0) SetPendingIOError(code);
  return code;
}

}  // namespace

int32_t TakePendingIOError() {
  return std::exchange(PendingIOError, 0);
}

namespace {

// Every field back to its value at process start; the buffer's bytes are never read before
// they are put, so they stay as they are.
void ClearFields(TextStream& stream) {
  stream.SystemHandle = {};
  stream.OpenState = StreamState::Unbound;
  stream.StyleBits = 0;
  stream.Capacity = 0;
  stream.Cursor = 0;
  stream.DataEnd = 0;
  stream.BufferRef = nullptr;
  stream.OpenAction = nullptr;
  stream.TransferAction = nullptr;
  stream.LineEndAction = nullptr;
  stream.CloseAction = nullptr;
  std::memset(stream.BoundName, 0, sizeof stream.BoundName);
  std::fill(std::begin(stream.Tied), std::end(stream.Tied), nullptr);
}

}  // namespace

void BindStream(TextStream& stream, const std::string& name) {
  ClearFields(stream);
  stream.BufferRef = stream.Storage;
  stream.OpenState = StreamState::Closed;
  stream.StyleBits = DefaultStyleBits();
  stream.Capacity = platform::StreamBufferSize();
  stream.OpenAction = name.size() <= platform::LongestPathName() ? AcquireHandle : RefuseLongName;
  const std::size_t kept = std::min(name.size(), kBoundNameSize - 1);
  std::memcpy(stream.BoundName, name.data(), kept);
  stream.BoundName[kept] = '\0';
}

void TieOutputs(TextStream& input, TextStream& first, TextStream& second) {
  if (!platform::OutputKeepsPace()) return;
  input.Tied[0] = &first;
  input.Tied[1] = &second;
}

int32_t OpenInput(TextStream& stream) {
  return Open(stream, StreamState::Reading);
}

int32_t OpenOutput(TextStream& stream) {
  return Open(stream, StreamState::Writing);
}

void PutChar(TextStream& stream, unsigned char byte) {
  if (stream.OpenState != StreamState::Writing && !EnsureWriting(stream)) return;
  // Unlike PutBytes, a byte that fills the buffer leaves it full until the next write.
  if (stream.Cursor >= stream.Capacity && !WriteOutFullBuffer(stream)) return;
  stream.BufferRef[stream.Cursor++] = byte;
}

void PutLineEndWritingOut(TextStream& stream) {
  const std::string_view line_end = LineEndOf(stream.StyleBits);
  PutBytes(stream, line_end.data(), line_end.size());
  // A stream that is still not open for writing: io::kNotOpen when it is not open at all, except
  // for standard output.
  if (stream.OpenState != StreamState::Writing) {
    WriteOut(stream, stream.LineEndAction);
  } else {
    RunLineEndAction(stream);
  }
}

std::span<unsigned char> FreeSpaceWritingOut(TextStream& stream) {
  if (stream.OpenState != StreamState::Writing && !EnsureWriting(stream)) return {};
  if (stream.Cursor >= stream.Capacity && !WriteOutFullBuffer(stream)) return {};
  return {stream.BufferRef + stream.Cursor, stream.Capacity - stream.Cursor};
}

int32_t FlushStream(TextStream& stream) {
  return WriteOut(stream, stream.TransferAction);
}

int32_t CloseStream(TextStream& stream) {
  if (!IsOpen(stream)) {
    if (&stream != &StandardInput) SetPendingIOError(io::kNotOpen);
    return 0;
  }
  int32_t code = 0;
  if (stream.OpenState == StreamState::Writing) code = stream.TransferAction(stream);
  if (code == 0) code = stream.CloseAction(stream);
  if (code != 0) SetPendingIOError(code);
  return code;
}

void StartStreamCore() {
  for (TextStream* stream : {&StandardInput, &StandardOutput}) {
    ClearFields(*stream);
    stream->OpenState = StreamState::Closed;
  }
  TakePendingIOError();
  FailedStream = nullptr;
}

void ShutDownStreamCore() {
  CloseStream(StandardInput);
  CloseStream(StandardOutput);
  TakePendingIOError();
}

namespace {

// A standard stream is opened on its first use in the console's style; any other stream that
// is not open in `state` is refused with `refusal`.
bool Ensure(TextStream& stream, StreamState state, int32_t refusal) {
  const bool reading = state == StreamState::Reading;
  if (&stream == (reading ? &StandardInput : &StandardOutput)) {
    stream.StyleBits = DefaultStyleBits();
    Open(stream, state);
  }
  if (stream.OpenState == state) return true;
  SetPendingIOError(refusal);
  return false;
}

}  // namespace

bool EnsureReading(TextStream& stream) {
  return Ensure(stream, StreamState::Reading, io::kNotOpenForInput);
}

bool EnsureWriting(TextStream& stream) {
  return Ensure(stream, StreamState::Writing, io::kNotOpenForOutput);
}

}  // namespace runtime
