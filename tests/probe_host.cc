/*
 * Plays the host to a loaded plug-in: it defines the symbols the library takes from its host and
 * logs their use in the shared host record. The variadic fakes stand behind the probes and record
 * their argument words in fake, which also tells them what result and errno to give.
 * captured_output redirects __abi_outfile to memory, so a test can compare what was written. Both
 * records are global and keep their contents until a test resets them.
 */
#include "probe_host.h"

#include <fcntl.h>
#include <cstdarg>
#include <cstdlib>

#include "abi_host.h"

fake_state fake;

host_log host;

void note_real_call() { host.events.push_back("real"); }

namespace {
// Taken at lock and at unlock, the two positions show how much was written while the lock was
// held.
long output_size() {
  fflush(__abi_outfile);
  return ftell(__abi_outfile);
}

// The named types are read as an int and sign-extended, so -1 becomes 64 one bits. Any other type
// is read as eight bytes, which the value must really have.
uint64_t read_value(const char* type_name, const void* value) {
  std::string type = type_name;
  if (type == "int" || type == "pid_t" || type == "tnf_arg_kind_t")
    return static_cast<uint64_t>(*static_cast<const int*>(value));
  return *static_cast<const uint64_t*>(value);
}

int* errno_of_this_thread() {
  ++host.errno_lookups;
  return &errno;
}
}  // namespace

// The host's side of the interface.
extern "C" {
FILE* __abi_outfile = stderr;
int abi_strpsz = 32;
int* (*__abi_real_errno)(void) = errno_of_this_thread;

int abilock(void* area) {
  host.events.push_back("lock");
  host.lock_areas.push_back(area);
  host.output_at_lock = output_size();
  // Overwrites errno as real output might, so a test can tell whether the traced caller still gets
  // the right value.
  errno = host.errno_after_output;
  return 0;
}

int abiunlock(void* area) {
  host.events.push_back("unlock");
  host.unlock_areas.push_back(area);
  host.output_at_unlock = output_size();
  return 0;
}

int spf_prtype(FILE* stream, const char* type_name, int depth, const void* value) {
  host.events.push_back("prtype");
  // Only a value at depth 0 is read; at other depths the pointer is merely recorded.
  host.typed.push_back({type_name, depth, value, depth == 0 ? read_value(type_name, value) : 0});
  errno = host.errno_after_output;
  return fprintf(stream, "[%s %d]\n", type_name, depth);
}

int probe_fprintf(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(stream, format, ap);
  va_end(ap);
  return n;
}
}

namespace {
int record_variadic(std::vector<uint64_t> args) {
  ++fake.calls;
  fake.args = std::move(args);
  // With err at 0, errno stays as it was, so a change seen by the test comes from elsewhere.
  if (fake.err) errno = fake.err;
  return static_cast<int>(fake.result);
}
}  // namespace

int fake_open(const char* path, int flags, ...) {
  // O_TMPFILE is made of several bits, one of them shared with O_DIRECTORY, so the whole mask is
  // compared. Without a mode in the call, va_arg must not be reached.
  if (!(flags & O_CREAT) && (flags & O_TMPFILE) != O_TMPFILE) return record_variadic(words(path, flags));
  va_list ap;
  va_start(ap, flags);
  unsigned mode = va_arg(ap, unsigned);
  va_end(ap);
  return record_variadic(words(path, flags, mode));
}

int fake_fcntl(int fildes, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  // The third word is read for every command, so callers must pass one, as an unsigned long.
  unsigned long arg = va_arg(ap, unsigned long);
  va_end(ap);
  return record_variadic(words(fildes, cmd, arg));
}

int fake_ioctl(int fildes, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  unsigned long arg = va_arg(ap, unsigned long);
  va_end(ap);
  return record_variadic(words(fildes, request, arg));
}

// RTLD_NOW resolves the library's undefined functions at load, so one the host lacks fails here
// and not in the middle of a test.
plugin::plugin(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    abort();
  }
}

plugin::~plugin() { dlclose(handle_); }

void* plugin::symbol(const char* name) const {
  void* address = dlsym(handle_, name);
  if (!address) {
    fprintf(stderr, "no symbol %s\n", name);
    abort();
  }
  return address;
}

// buffer_ and size_ are declared before stream_, so their initialisers have run by the time
// open_memstream gets their addresses.
captured_output::captured_output() : stream_(open_memstream(&buffer_, &size_)) { __abi_outfile = stream_; }

captured_output::~captured_output() {
  // The stream goes back to stderr, not to an earlier capture, so captures must not be nested. The
  // buffer is freed only after fclose, which may still write to it.
  __abi_outfile = stderr;
  fclose(stream_);
  free(buffer_);
}

std::string captured_output::text() {
  // A memory stream brings buffer_ and size_ up to date only on a flush or close.
  fflush(stream_);
  return std::string(buffer_, size_);
}

const plugin& callecho_library() {
  // Loaded at the first call and kept until the process exits, so probe addresses stay valid
  // across tests.
  static plugin library(CALLECHO_LIB);
  return library;
}

const plugin& probes_library() {
  static plugin library(PROBES_LIB);
  return library;
}
