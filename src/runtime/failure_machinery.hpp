// The failure machinery's start-up and shutdown, and the failure object made in advance.
#pragma once

#include "failures.hpp"

namespace runtime {

// Raised as it is every time memory runs out, so that raising it needs no memory. Null before
// start-up and after shutdown. (The platform's allocator recognises no bad release, so there is
// no pre-made EInvalidPointer to raise.)
extern EOutOfMemory* OutOfMemoryFailure;

// Makes the object, loads the message tables, and connects the memory allocation and
// the platform's faults to the failure path.
void StartFailureMachinery();
// Disconnects all that and releases the object and the tables.
void ShutDownFailureMachinery();

// Raises OutOfMemoryFailure, located at the call of this function: the point in the memory
// allocation that found the request cannot be met.
[[noreturn]] void RaiseOutOfMemory();

}  // namespace runtime
