// The end of a run on Linux: an interrupt (SIGINT, SIGTERM, SIGHUP), or the reader of standard
// output gone, ends the input, not the process, so that every byte read reaches the log; the
// process ends by that signal afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::posix {

// From now on an interrupt ends standard input where it stands, and a write into a pipe without
// a reader answers EPIPE. Signals that the process was started with ignored (nohup, a
// background job) stay ignored.
void CatchInterrupts();

// Whether the run is ending: an interrupt came, or standard output's reader left. Nothing more
// is read then.
bool Ending();

// An open that may wait (a FIFO without a reader) lies between these two: an interrupt then
// ends the process at once, as nothing has been read yet. BeginOpen ends it at once if one has
// come already.
void BeginOpen();
void EndOpen();

// Standard output's reader has left: SIGPIPE for a pipe, SIGHUP for a terminal that hung up.
// The run ends as after that signal, and what is written to standard output from now on is
// dropped. False when the signal is not taken so: a hang-up with SIGHUP ignored.
bool LoseOutput(int signal);
bool OutputLost();
// error::kNoData once, when the reader of standard output left while SIGPIPE was ignored from
// the start: the run then ends as a failure instead of by the signal.
int32_t TakeLostOutputError();
// Standard input's terminal has hung up: an interrupt by SIGHUP, unless that is ignored.
void HangUp();

// Keeps bytes for a pipe, terminal or FIFO until the end of the process, so that regular files
// get theirs first. False when no memory is left to keep them: the caller writes them itself.
bool Defer(int fd, const char* bytes, std::size_t size);
// Whether bytes are kept for `fd`: its closing then waits for the end, where they go out.
bool Keeps(int fd);
// Writes out what was kept, output by output, in the order they were first kept. A further
// interrupt ends the wait on an output that does not take its bytes: the rest of that
// output's bytes are lost.
void WriteOutDeferred();

// Ends the process by the first signal received (or by SIGPIPE for output lost), if one came
// and it is to end so; returns otherwise.
void EndByInterrupt();

}  // namespace platform::posix
