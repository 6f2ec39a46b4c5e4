// What the benchmark's reference programs share with kelvor: its command line (an optional
// /S, then the log's name), its outputs and their 128-byte blocks, written out at once when
// full, and at every line end on a character device.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace bench {

struct OutputBlock {
  int fd;
  bool line_by_line;  // a character device: written out at every line end
  unsigned used = 0;
  char bytes[128] = {};

  void Drain() {
    if (used > 0 && write(fd, bytes, used) < 0) _exit(1);
    used = 0;
  }
  // The usual put, where the bytes just go into the buffer, is inline.
  void Put(const char* data, unsigned count) {
    if (count < 128 - used) {
      std::memcpy(bytes + used, data, count);
      used += count;
    } else {
      PutFilling(data, count);
    }
  }
  // Fills the buffer and writes it out, as often as the bytes allow; keeps the rest.
  [[gnu::noinline]] void PutFilling(const char* data, unsigned count) {
    do {
      const unsigned free = 128 - used;
      std::memcpy(bytes + used, data, free);
      used = 128;
      Drain();
      data += free;
      count -= free;
    } while (count >= 128);
    if (count > 0) std::memcpy(bytes, data, count);
    used = count;
  }
};

struct Outputs {
  bool silent = false;
  OutputBlock out{1, false};
  OutputBlock log{-1, false};

  // Both written out, the log closed: false when that fails.
  bool Close() {
    out.Drain();
    log.Drain();
    return close(log.fd) == 0;
  }
};

//   program [/S] [log]      log defaults to kelVOR.txt; exits with 1 when it cannot be created
inline Outputs OpenOutputs(int argc, char** argv) {
  Outputs outputs;
  const char* name = "kelVOR.txt";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/S") == 0) {
      outputs.silent = true;
    } else {
      name = argv[i];
    }
  }
  outputs.log.fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (outputs.log.fd < 0) _exit(1);
  struct stat status;
  outputs.out.line_by_line = fstat(1, &status) == 0 && S_ISCHR(status.st_mode);
  return outputs;
}

}  // namespace bench
