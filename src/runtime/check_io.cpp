// The I/O message table and the EInOutError that CheckIO raises for a pending code.
#include "check_io.hpp"

#include <iterator>
#include <string>

#include "format.hpp"
#include "text_stream.hpp"
#include "texts_by_id.hpp"

namespace runtime {
namespace {

struct IOMessage {
  int32_t code;
  TextId text_id;
};

namespace error = platform::error;
// Each row pairs a code with the text shown for it. A code that no row holds gets the generic text
// instead, with the code filled in. LoadedMessages keeps the loaded texts at the same row
// positions.
constexpr IOMessage kIOMessages[] = {
    {error::kFileNotFound, TextId::FileNotFound},
    {error::kPathNotFound, TextId::InvalidFileName},
    {error::kTooManyOpenFiles, TextId::TooManyOpenFiles},
    {error::kAccessDenied, TextId::AccessDenied},
    {io::kReadBeyondEnd, TextId::ReadBeyondEnd},
    {io::kDiskFull, TextId::DiskFull},
    {io::kInvalidNumericInput, TextId::InvalidNumericInput},
};

// Row for row with kIOMessages. These stay empty until LoadIOMessages runs.
std::string LoadedMessages[std::size(kIOMessages)];
std::string GenericMessage;

// Searches the table row by row and returns the first match. Any other code is filled into the
// generic text's placeholder.
std::string IOMessageFor(int32_t code) {
  for (std::size_t row = 0; row < std::size(kIOMessages); ++row) {
    if (kIOMessages[row].code == code) return LoadedMessages[row];
  }
  char message[kTextSize];
  // The string is cut at the length FormatText returns, so bytes beyond the zero ending are never
  // read.
  return std::string(message, FormatText(message, sizeof message, GenericMessage.c_str(), {code}));
}

}  // namespace

void LoadIOMessages() {
  for (std::size_t row = 0; row < std::size(kIOMessages); ++row) {
    LoadedMessages[row] = TextById(kIOMessages[row].text_id);
  }
  GenericMessage = TextById(TextId::IOErrorNumber);
}

void ReleaseIOMessages() {
  // Swapping with an empty string gives up each buffer, where clear() would keep its capacity.
  for (std::string& message : LoadedMessages) std::string().swap(message);
  std::string().swap(GenericMessage);
}

EInOutError* MakeIOFailure() {
  const int32_t code = TakePendingIOError();
  return new EInOutError(IOMessageFor(code), code);
}

// Never inlined: the failure location is the return address of this call.
[[gnu::noinline]] void RaisePendingIOError() {
  Raise(MakeIOFailure(), __builtin_return_address(0));
}

}  // namespace runtime
