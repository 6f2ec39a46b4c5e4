// The floor for kelvor's speed: the same buffering and the same system calls (reads of 128
// bytes; 128-byte blocks to the log and to standard output, a write at each line end when
// standard output is a character device) with no line rules and no conversion; lines only get
// kelvor's line ends (LF on standard output, CR LF in the log), so that both write the same
// number of bytes.
//
//   floor [/S] [log]
#include <unistd.h>

#include <cstring>

#include "reference.hpp"

int main(int argc, char** argv) {
  bench::Outputs outputs = bench::OpenOutputs(argc, argv);
  bench::OutputBlock& out = outputs.out;
  bench::OutputBlock& log = outputs.log;

  char input[128];
  char previous = '\0';  // the last byte of the read before
  ssize_t got;
  while ((got = read(0, input, sizeof input)) > 0) {
    const char* at = input;
    const char* end = input + got;
    while (at < end) {
      const char* lf = static_cast<const char*>(std::memchr(at, '\n', end - at));
      const char* stop = lf ? lf : end;
      const unsigned count = static_cast<unsigned>(stop - at);
      // Log lines end in CR LF, echoed ones in LF alone, as kelvor's do. (A CR that ended the
      // read before is echoed all the same: one byte now and then.)
      const bool needs_cr = lf && (lf == input ? previous : lf[-1]) != '\r';
      if (!outputs.silent) {
        const bool drops_cr = lf && lf != at && lf[-1] == '\r';
        out.Put(at, count - drops_cr);
        if (lf) out.Put("\n", 1);
        if (lf && out.line_by_line) out.Drain();
      }
      log.Put(at, count);
      if (lf) log.Put("\r\n" + !needs_cr, needs_cr ? 2 : 1);
      at = lf ? lf + 1 : end;
    }
    previous = end[-1];
  }
  return outputs.Close() ? 0 : 1;
}
