// Handles are kernel32 handles; error numbers are GetLastError's own.
#include "../platform.hpp"
#include "windows.hpp"

namespace platform {
namespace {

HANDLE Native(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

Handle Ours(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<Handle>(handle);
}

bool IsPipe(HANDLE handle) {
  return ::GetFileType(handle) == FILE_TYPE_PIPE;
}

// The error of the call that just failed.
int32_t LastError() {
  return static_cast<int32_t>(::GetLastError());
}

}  // namespace

int32_t GetStdHandle(StdHandle which, Handle& handle) {
  const DWORD id = which == StdHandle::Input    ? STD_INPUT_HANDLE
                   : which == StdHandle::Output ? STD_OUTPUT_HANDLE
                                                : STD_ERROR_HANDLE;
  handle = Ours(::GetStdHandle(id));
  return handle == kInvalidHandle ? LastError() : 0;
}

int32_t CreateForWriting(const char* name, Handle& handle) {
  handle = Ours(::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle == kInvalidHandle ? LastError() : 0;
}

uint32_t StreamBufferSize() {
  return 128;
}

bool OutputKeepsPace() {
  return false;
}

HandleKind KindOf(Handle handle) {
  switch (::GetFileType(Native(handle))) {
    case FILE_TYPE_UNKNOWN:
      return HandleKind::Unknown;
    case FILE_TYPE_CHAR:
      return HandleKind::Char;
    default:
      return HandleKind::Other;
  }
}

// A message longer than the buffer gives its first part with ERROR_MORE_DATA, and the rest to
// the next reads. A read that gives nothing is the end, even from a pipe whose writer wrote
// zero bytes: Wine ends its pipes that way, and other pipes might too.
int32_t ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t& got) {
  DWORD count = 0;
  int32_t code = ::ReadFile(Native(handle), buffer, size, &count, nullptr) ? 0 : LastError();
  if (code == ERROR_MORE_DATA) code = 0;
  got = code == 0 ? count : 0;
  return code;
}

// Only a pipe left in no-wait mode by another program takes part of a write, or none of it
// while its buffer is full; the rest is written again, after a pause when the pipe took
// nothing, as a waiting pipe would wait. The streams write blocks that any pipe's buffer
// holds. A console may count characters where bytes were asked: it is never written again.
int32_t WriteFile(Handle handle, const void* buffer, uint32_t size) {
  const char* next = static_cast<const char*>(buffer);
  for (;;) {
    DWORD written = 0;
    if (!::WriteFile(Native(handle), next, size, &written, nullptr)) return LastError();
    if (written >= size || !IsPipe(Native(handle))) return 0;
    if (written == 0) ::Sleep(1);
    next += written;
    size -= written;
  }
}

int32_t CloseHandle(Handle handle) {
  return ::CloseHandle(Native(handle)) ? 0 : LastError();
}

}  // namespace platform
