// errno values seen at the boundary become the Windows error numbers the runtime's message
// tables are built on; nothing above this back end ever sees an errno.
#pragma once

#include <cstdint>

namespace platform::posix {

enum class Operation { Other, CreateFile };

int32_t TranslateErrno(int errnum, Operation operation = Operation::Other);
// The translation of the current errno.
int32_t ErrorFromErrno(Operation operation = Operation::Other);

}  // namespace platform::posix
