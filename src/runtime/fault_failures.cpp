// The table from a platform fault's code to its failure class and French message.
#include "fault_failures.hpp"

#include <iterator>
#include <string>

#include "format.hpp"
#include "module_name.hpp"
#include "texts_by_id.hpp"

namespace runtime {
namespace {

using MakeFailure = Exception* (*)(std::string message);

// One instance for each failure class, so each table row's pointer makes its own class from the
// message it is given.
template <typename Class>
Exception* Make(std::string message) {
  return new Class(std::move(message));
}

// The text_id picks the text that LoadFaultMessages stores in TableMessages at this row's
// position. make builds the failure object from that text.
struct FaultRow {
  uint32_t code;
  MakeFailure make;
  TextId text_id;
};

namespace fault = platform::fault;

// Searched in order, and the first row whose code matches wins. Several codes share EInvalidOp and
// its message. The access violation has no row here, since its message needs the addresses of the
// fault.
constexpr FaultRow kFaultTable[] = {
    {fault::kArrayBoundsExceeded, Make<ERangeError>, TextId::RangeCheck},
    {fault::kFltDenormalOperand, Make<EUnderflow>, TextId::FloatUnderflow},
    {fault::kFltDivideByZero, Make<EZeroDivide>, TextId::FloatDivisionByZero},
    {fault::kFltInexactResult, Make<EInvalidOp>, TextId::InvalidFloatOperation},
    {fault::kFltInvalidOperation, Make<EInvalidOp>, TextId::InvalidFloatOperation},
    {fault::kFltOverflow, Make<EOverflow>, TextId::FloatOverflow},
    {fault::kFltStackCheck, Make<EInvalidOp>, TextId::InvalidFloatOperation},
    {fault::kFltUnderflow, Make<EUnderflow>, TextId::FloatUnderflow},
    {fault::kIntDivideByZero, Make<EDivByZero>, TextId::DivisionByZero},
    {fault::kIntOverflow, Make<EIntOverflow>, TextId::IntegerOverflow},
    {fault::kPrivilegedInstruction, Make<EPrivilege>, TextId::PrivilegedInstruction},
    {fault::kStackOverflow, Make<EStackOverflow>, TextId::StackOverflow},
    {fault::kControlCExit, Make<EControlC>, TextId::ControlC},
};

// Room for a composed message: the longest text with two full addresses and a module name.
constexpr std::size_t kMessageSize = 1024;

// Each value indexes both kAccessViolationIds and AccessViolationTexts, so the order of the ids
// must follow the order of the enum. kAccessTexts is the count.
enum AccessViolationText { kInModule, kOutsideModules, kReading, kWriting, kAccessTexts };
constexpr TextId kAccessViolationIds[kAccessTexts] = {TextId::AccessViolationInModule,
                                                      TextId::AccessViolation, TextId::ReadAccess,
                                                      TextId::WriteAccess};

// Row for row with kFaultTable. These are empty until LoadFaultMessages runs, and emptied again by
// ReleaseFaultMessages.
std::string TableMessages[std::size(kFaultTable)];
std::string AccessViolationTexts[kAccessTexts];
std::string ExternalExceptionFormat;

// Both addresses as they are; the module is the one that holds the faulting instruction.
Exception* MakeAccessViolation(const platform::FaultRecord& record) {
  // Only kRead picks the reading text; any other value in Information[0] is shown as writing.
  const char* access =
      AccessViolationTexts[record.Information[0] == platform::fault::kRead ? kReading : kWriting]
          .c_str();
  const void* data_address = reinterpret_cast<const void*>(record.Information[1]);
  char name[kModuleNameSize];
  char message[kMessageSize];
  std::size_t length;
  // A module is found: the in-module text takes four values. Otherwise the three-value text leaves
  // out the module name.
  if (ModuleNameOf(record.Address, name)) {
    length = FormatText(message, sizeof message, AccessViolationTexts[kInModule].c_str(),
                        {record.Address, name, access, data_address});
  } else {
    length = FormatText(message, sizeof message, AccessViolationTexts[kOutsideModules].c_str(),
                        {record.Address, access, data_address});
  }
  return new EAccessViolation(std::string(message, length));
}

}  // namespace

// The access violation is checked first, then the table. A code found in neither becomes an
// EExternalException. Each call makes a new object.
Exception* ConvertPlatformFault(const platform::FaultRecord& record) {
  if (record.Code == platform::fault::kAccessViolation) return MakeAccessViolation(record);
  for (std::size_t row = 0; row < std::size(kFaultTable); ++row) {
    // Make takes its message by value, so the table's string is copied and stays for later faults.
    if (kFaultTable[row].code == record.Code) return kFaultTable[row].make(TableMessages[row]);
  }
  char message[kTextSize];
  // The unsigned code is widened to 64 bits, so its value stays positive as a number.
  const std::size_t length = FormatText(message, sizeof message, ExternalExceptionFormat.c_str(),
                                        {static_cast<int64_t>(record.Code)});
  return new EExternalException(std::string(message, length));
}

// Must run before ConvertPlatformFault. Until then every message text and format is empty.
void LoadFaultMessages() {
  for (std::size_t row = 0; row < std::size(kFaultTable); ++row) {
    TableMessages[row] = TextById(kFaultTable[row].text_id);
  }
  for (int text = 0; text < kAccessTexts; ++text) {
    AccessViolationTexts[text] = TextById(kAccessViolationIds[text]);
  }
  ExternalExceptionFormat = TextById(TextId::ExternalException);
}

void ReleaseFaultMessages() {
  for (std::string& message : TableMessages) std::string().swap(message);
  for (std::string& text : AccessViolationTexts) std::string().swap(text);
  std::string().swap(ExternalExceptionFormat);
}

}  // namespace runtime
