// The recording stand-in for the operating system's files, pipes and arguments.
#include "fake_os.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace fake {
namespace {

// Files are keyed by handle. `names` maps each created name to the handle most recently made for
// it.
std::map<platform::Handle, File> files;
std::map<std::string, platform::Handle> names;
std::map<std::string, int32_t> create_errors;
std::map<std::string, platform::HandleKind> kinds;
// Starts past the three standard handles 0 to 2. Reset() sets it back to 3.
platform::Handle next_handle = 3;
std::vector<std::string> argument_texts;
std::vector<const char*> argument_list;
std::string raw_command_line;
platform::CharStep raw_step = nullptr;
bool raw_given = false;

}  // namespace

uint32_t buffer_size = kWindowsBufferSize;
bool keeps_pace = false;
int32_t lost_output_error = 0;

// Write calls that were scripted to fail are left out by their call index. Their bytes still sit
// in `writes`.
std::string File::Written() const {
  std::string all;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (!write_errors.contains(static_cast<int>(i))) all += writes[i];
  }
  return all;
}

// Modules are not cleared here; ResetModules() does that. Indexing `files` makes the three
// standard entries as default, empty Files.
void Reset() {
  files.clear();
  names.clear();
  create_errors.clear();
  kinds.clear();
  next_handle = 3;
  buffer_size = kWindowsBufferSize;
  keeps_pace = false;
  lost_output_error = 0;
  files[kStdIn];
  files[kStdOut];
  files[kStdErr];
  SetArguments({"kelvor"});
}

File& At(platform::Handle handle) {
  return files.at(handle);
}

File& Named(const std::string& name) {
  return files.at(names.at(name));
}

void SetKind(const std::string& name, platform::HandleKind kind) {
  kinds[name] = kind;
}

void FailCreate(const std::string& name, int32_t error) {
  create_errors[name] = error;
}

void FeedStdIn(const std::string& input, std::size_t chunk) {
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    At(kStdIn).reads.push_back({input.substr(at, chunk)});
  }
}

// The C strings point into `argument_texts`, so they are rebuilt after each move. Clearing
// `raw_given` makes this list win over any raw command line set earlier.
void SetArguments(std::vector<std::string> argv) {
  argument_texts = std::move(argv);
  argument_list.clear();
  for (const std::string& text : argument_texts) argument_list.push_back(text.c_str());
  raw_given = false;
}

void SetRawCommandLine(std::string line, platform::CharStep step) {
  raw_command_line = std::move(line);
  raw_step = step;
  raw_given = true;
}

}  // namespace fake

namespace platform {

// A raw command line is answered only when SetRawCommandLine was called after the last
// SetArguments.
CommandLine ProgramCommandLine() {
  if (fake::raw_given) return RawCommandLine{fake::raw_command_line, fake::raw_step};
  return ArgumentList(fake::argument_list);
}

void StartProcess(int, char**) {}
void ExitProcess(int32_t code) {
  std::exit(code);
}
// Swapping in 0 makes each scripted error answer a single call.
int32_t TakeLostOutputError() {
  return std::exchange(fake::lost_output_error, 0);
}
int32_t GetStdHandle(StdHandle which, Handle& handle) {
  handle = which == StdHandle::Input    ? fake::kStdIn
           : which == StdHandle::Output ? fake::kStdOut
                                        : fake::kStdErr;
  return 0;
}

// A scripted failure is used up by one call and leaves the handle invalid. Creating a name again
// points `names` at the new file, while the old file stays under its own handle.
int32_t CreateForWriting(const char* name, Handle& handle) {
  handle = kInvalidHandle;
  if (auto error = fake::create_errors.find(name); error != fake::create_errors.end()) {
    const int32_t code = error->second;
    fake::create_errors.erase(error);
    return code;
  }
  handle = fake::next_handle++;
  fake::files[handle] = fake::File{};
  if (auto kind = fake::kinds.find(name); kind != fake::kinds.end()) {
    fake::files[handle].kind = kind->second;
  }
  fake::names[name] = handle;
  return 0;
}

uint32_t StreamBufferSize() {
  return fake::buffer_size;
}

bool OutputKeepsPace() {
  return fake::keeps_pace;
}

HandleKind KindOf(Handle handle) {
  auto file = fake::files.find(handle);
  return file == fake::files.end() ? HandleKind::Unknown : file->second.kind;
}

// Every call records its asked size, even once the queue is empty and the call answers 0 bytes
// with success. A scripted error is used up as well. For example, a queued "abcdef" with size 4
// gives "abcd" now and puts "ef" first for the next call.
int32_t ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t& got) {
  fake::File& file = fake::At(handle);
  file.read_sizes.push_back(size);
  got = 0;
  if (file.reads.empty()) return 0;
  fake::Read read = file.reads.front();
  file.reads.pop_front();
  if (read.error != 0) return read.error;
  // A scripted read longer than asked for is delivered over several calls.
  if (read.bytes.size() > size) {
    file.reads.push_front({read.bytes.substr(size)});
    read.bytes.resize(size);
  }
  std::memcpy(buffer, read.bytes.data(), read.bytes.size());
  got = static_cast<uint32_t>(read.bytes.size());
  return 0;
}

// The bytes are kept before the scripted error is looked up. The index therefore counts failed
// calls too, and matches the keys of `write_errors`.
int32_t WriteFile(Handle handle, const void* buffer, uint32_t size) {
  fake::File& file = fake::At(handle);
  const int index = static_cast<int>(file.writes.size());
  file.writes.emplace_back(static_cast<const char*>(buffer), size);
  auto error = file.write_errors.find(index);
  return error != file.write_errors.end() ? error->second : 0;
}

// The file stays in `files` after closing, so repeated closes each add to `closes` and answer
// `close_error` again.
int32_t CloseHandle(Handle handle) {
  auto file = fake::files.find(handle);
  if (file == fake::files.end()) return error::kInvalidHandle;
  ++file->second.closes;
  return file->second.close_error;
}

void PrepareLargeBlock(void*, std::size_t) {}

}  // namespace platform
