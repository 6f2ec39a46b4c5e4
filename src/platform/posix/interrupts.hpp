// Interrupts on Linux: SIGINT, SIGTERM and SIGHUP end the input, not the process, so that
// every byte read before them reaches the log; the process ends by the signal afterwards.
#pragma once

namespace platform::posix {

// From now on an interrupt ends standard input where it stands. Signals that the process was
// started with ignored (nohup, a background job) stay ignored.
void CatchInterrupts();
// Ends the process by the interrupt received, if one came; returns otherwise.
void EndByInterrupt();

}  // namespace platform::posix
