// The last-resort report: composed in fixed areas, written to standard error unbuffered.
#include "failure_report.hpp"

#include <new>
#include <string>
#include <string_view>

#include "../platform/platform.hpp"
#include "check_io.hpp"
#include "failure_machinery.hpp"
#include "fault_failures.hpp"
#include "format.hpp"
#include "module_name.hpp"
#include "text_stream.hpp"
#include "texts_by_id.hpp"

namespace runtime {
namespace {

// Where no module holds the location, it is shown against the program's own module as if its
// code began one page after the module's start.
constexpr uintptr_t kOwnCodeStart = 0x1000;
// One ANSI byte becomes at most three bytes in the console's character set (UTF-8).
constexpr std::size_t kConsoleBytesPerByte = 3;

std::string ConsoleReport;

// The format's lines end in CR LF; on a console whose lines end in LF alone, they end so too.
void FitLineEnds(char* format) {
  if (DefaultStyleBits() & kCrLfStyle) return;
  char* kept = format;
  for (const char* next = format; *next != '\0'; ++next) {
    if (next[0] != '\r' || next[1] != '\n') *kept++ = *next;
  }
  *kept = '\0';
}

// The location inside its module, or against the program's own module.
const void* ShownLocation(const void* location, char (&module_name)[kModuleNameSize]) {
  const void* base = nullptr;
  const auto address = reinterpret_cast<uintptr_t>(location);
  if (location != nullptr && ModuleNameOf(location, module_name, &base)) {
    return reinterpret_cast<const void*>(address - reinterpret_cast<uintptr_t>(base));
  }
  OwnModuleName(module_name);
  return location == nullptr ? nullptr : reinterpret_cast<const void*>(address - kOwnCodeStart);
}

// A second try of the report cannot fail for the same reason as the first: the failed
// write-out emptied standard output's buffer. The bound only guards against a report that
// faults again and again.
constexpr int kReportAttempts = 8;

void ReportOne(const std::exception_ptr& in_flight) {
  const Failure failure = FailureOf(in_flight);
  WriteFailureReport(failure.Object(), failure.Location());
}

}  // namespace

Failure FailureOf(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const Failure& failure) {
    return failure;
  } catch (const platform::FaultRecord& record) {
    return Failure(ConvertPlatformFault(record), record.Address);
  } catch (const std::bad_alloc&) {
    // A request the language refused before it reached the memory allocation (an array too
    // large to count) is a memory request that cannot be met all the same.
    if (OutOfMemoryFailure == nullptr) throw;
    return Failure(OutOfMemoryFailure, nullptr);
  } catch (...) {
    // An exception of the language that is no failure of ours: shown as Windows shows one.
    return Failure(ConvertPlatformFault({platform::fault::kForeignException, {}, nullptr}),
                   nullptr);
  }
}

std::size_t ComposeFailureReport(const Exception& failure, const void* location,
                                 char (&area)[kReportSize]) {
  char module_name[kModuleNameSize];
  const void* shown = ShownLocation(location, module_name);
  const std::string& message = failure.MessageText;
  const char* suffix = !message.empty() && message.back() != '.' ? "." : "";
  char format[kTextSize];
  LoadTextById(TextId::FailureReport, format, sizeof format);
  FitLineEnds(format);
  return FormatText(area, sizeof area, format,
                    {failure.ClassName(), module_name, shown, message.c_str(), suffix});
}

void WriteFailureReport(const Exception& failure, const void* location) {
  char text[kReportSize];
  const std::size_t length = ComposeFailureReport(failure, location, text);
  // What standard output still holds goes out before the report.
  FlushStream(StandardOutput);
  CheckIO();
  platform::AnsiToConsole(std::string_view(text, length), ConsoleReport);
  WriteToStandardError({ConsoleReport, LineEndOf(DefaultStyleBits())});
}

void WriteToStandardError(std::initializer_list<std::string_view> pieces) {
  // Nothing is left to tell if standard error cannot take them.
  platform::Handle error = platform::kInvalidHandle;
  platform::GetStdHandle(platform::StdHandle::Error, error);
  for (const std::string_view piece : pieces) {
    platform::WriteFile(error, piece.data(), static_cast<uint32_t>(piece.size()));
  }
}

void ReportFailure(std::exception_ptr failure) {
  for (int attempt = 0; attempt < kReportAttempts && failure; ++attempt) {
    try {
      ReportOne(failure);
      return;
    } catch (...) {
      failure = std::current_exception();
    }
  }
}

void ReserveReportArea() {
  ConsoleReport.reserve(kReportSize * kConsoleBytesPerByte);
}

void ReleaseReportArea() {
  std::string().swap(ConsoleReport);
}

}  // namespace runtime
