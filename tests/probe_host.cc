#include "probe_host.h"

#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>

#include "abi_host.h"

fake_state fake;

// The host's side of the interface.
extern "C" {
FILE* __abi_outfile = stderr;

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
  if (fake.err) errno = fake.err;
  return static_cast<int>(fake.result);
}
}  // namespace

int fake_open(const char* path, int flags, ...) {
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

captured_output::captured_output() : stream_(open_memstream(&buffer_, &size_)) { __abi_outfile = stream_; }

captured_output::~captured_output() {
  __abi_outfile = stderr;
  fclose(stream_);
  free(buffer_);
}

std::string captured_output::text() {
  fflush(stream_);
  return std::string(buffer_, size_);
}

const plugin& probes_library() {
  static plugin library(PROBES_LIB);
  return library;
}
