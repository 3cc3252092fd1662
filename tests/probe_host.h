#pragma once
// A test host for the plug-in libraries: it defines what the real host
// defines, loads a library with dlopen, binds its entries to fake real
// functions that record their arguments, and captures what was written.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

/// What the last fake real function saw, and what it is to do.
struct fake_state {
  int calls = 0;
  std::vector<uint64_t> args;
  uint64_t result = 0;  // returned, converted to the function's result type
  int err = 0;          // set as errno when not 0
};
extern fake_state fake;

template <typename T>
uint64_t as_word(T value) {
  if constexpr (std::is_null_pointer_v<T>)
    return 0;
  else if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<uintptr_t>(value);
  else
    return static_cast<uint64_t>(value);
}

template <typename... A>
std::vector<uint64_t> words(A... values) {
  return {as_word(values)...};
}

template <typename R>
R from_word(uint64_t word) {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<R>(word);
  else
    return static_cast<R>(word);
}

/// Marks the real function's run among the host's events.
void note_real_call();

template <typename R, typename... A>
struct fake_body {
  static R call(A... a) {
    note_real_call();
    ++fake.calls;
    fake.args = words(a...);
    if (fake.err) errno = fake.err;
    return from_word<R>(fake.result);
  }
};
template <typename F>
struct fake_function;
template <typename R, typename... A>
struct fake_function<R (*)(A...)> : fake_body<R, A...> {};
template <typename R, typename... A>
struct fake_function<R (*)(A...) noexcept> : fake_body<R, A...> {};

/// Fakes for the variadic functions: they read the optional word.
int fake_open(const char* path, int flags, ...);
int fake_fcntl(int fildes, int cmd, ...);
int fake_ioctl(int fildes, unsigned long request, ...);

/// A loaded plug-in library.
class plugin {
 public:
  explicit plugin(const char* path);
  ~plugin();
  void* symbol(const char* name) const;

  /// Calls the binding entry with the real function and flag; returns the probe.
  template <typename F, typename G>
  F bind(const char* entry, G real, int flag = 0) const {
    auto bind_entry = reinterpret_cast<void* (*)(void*, int)>(symbol(entry));
    return reinterpret_cast<F>(bind_entry(reinterpret_cast<void*>(real), flag));
  }
  template <typename F>
  F bind(const char* entry) const {
    return bind<F>(entry, &fake_function<F>::call, 0);
  }

 private:
  void* handle_;
};

/// Points the host's stream at a buffer for as long as it lives.
class captured_output {
 public:
  captured_output();
  ~captured_output();
  std::string text();

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};

const plugin& probes_library();
const plugin& callecho_library();

/// What the host's callecho services saw during one traced call.
struct host_log {
  std::vector<std::string> events;  // "real", "lock", "unlock", "prtype" in order
  std::vector<void*> lock_areas, unlock_areas;
  long output_at_lock = -1, output_at_unlock = -1;
  struct typed_value {
    std::string type_name;
    int depth;
    const void* value;
    uint64_t contents;  // at depth 0, the value read through the pointer
  };
  std::vector<typed_value> typed;
  int errno_lookups = 0;
  int errno_after_output = 0;  // what the output calls leave in errno
};
extern host_log host;

extern "C" {
extern int abi_strpsz;
}

/// Binds entry to fake_real, calls the probe with args, and checks that the
/// real function ran once with exactly those arguments. Returns what was written.
template <typename F, typename G, typename... A>
std::string call_bound(const char* entry, G fake_real, A... args) {
  F probe = probes_library().bind<F>(entry, fake_real);
  fake = {};
  captured_output out;
  probe(args...);
  EXPECT_EQ(fake.calls, 1) << entry;
  EXPECT_EQ(fake.args, words(args...)) << entry;
  return out.text();
}

/// A probe of a function of type F in front of a recording fake.
template <typename F, typename... A>
std::string probe_call(const char* entry, A... args) {
  return call_bound<F>(entry, &fake_function<F>::call, args...);
}

/// A probe of a variadic function in front of one of the variadic fakes
/// (the optional word included in args).
template <typename F, typename... A>
std::string variadic_call(const char* entry, F fake_real, A... args) {
  return call_bound<F>(entry, fake_real, args...);
}

/// One row of a table of probe calls: what a call writes.
struct probe_case {
  const char* what;
  std::function<std::string()> call;
  std::string expected;
};

inline void run_cases(const std::vector<probe_case>& cases) {
  for (const probe_case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

/// A probe_call of the function fn through the binding entry named entry.
#define PROBE_CALL(entry, fn, ...) [&] { return probe_call<decltype(&::fn)>(entry, __VA_ARGS__); }

extern "C" {
extern FILE* __abi_outfile;
}
