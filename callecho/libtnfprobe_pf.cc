// The call-trace interposers of the trace-probe library: each one calls the
// real function, then finishes the trace line the host has begun with the
// arguments, the result and, for three functions when they fail, errno.
// Every interposer is one row of data and one shared shape.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <tuple>
#include <type_traits>

#include "abi_host.h"
#include "tnf.h"

namespace {
const char* const retstr = "  return = ";
const char* const errnostr = " errno = ";
// Printed for a null string, since passing a null pointer to %s is undefined.
const char* const nilstr = "<nil>";

// The type names as spf_prtype receives them, without any asterisks: pointer levels travel
// separately, in value_info's depth.
const char* const pf_char_str = "char";
const char* const pf_int_str = "int";
const char* const pf_long_str = "long";
const char* const pf_pid_t_str = "pid_t";
const char* const pf_pthread_attr_t_str = "pthread_attr_t";
const char* const pf_pthread_t_str = "pthread_t";
const char* const pf_size_t_str = "size_t";
const char* const pf_thread_t_str = "thread_t";
const char* const pf_tnf_arg_kind_t_str = "tnf_arg_kind_t";
const char* const pf_tnf_ops_t_str = "tnf_ops_t";
const char* const pf_tnf_probe_control_t_str = "tnf_probe_control_t";
const char* const pf_tnf_probe_setup_t_str = "tnf_probe_setup_t";
const char* const pf_ulong_t_str = "ulong_t";
const char* const pf_void_str = "void";

/// How one argument or the result is described in its type line.
struct value_info {
  // May be null for a result, because type_line never reads it there.
  const char* label;      // "  name = "; the result's label is retstr
  const char* type_name;  // one of the pf_*_str texts
  // A size_t has depth 0 and a pthread_t* has depth 1. The start functions are listed as void with
  // depth 2.
  int depth;              // pointer levels above the named type
};

// Says which results get the errno text after the tail. With never, the line just ends, whatever
// the call returned.
enum class failure { never, when_minus_one, when_not_zero };

/// One traced function. Every "0x%p" of the tail formats is written "0x%lx"
/// and given the value as a full word: the platform's %p would add its own
/// "0x", and a null pointer would show as "(nil)".
struct trace_row {
  // Continues a line the host has begun, so it starts at the first argument and supplies the
  // closing parenthesis. Its conversions must agree in number, order and type with what
  // tail_values makes of the arguments and the result; the format reaches fprintf as a run-time
  // value, so a mismatch is easily missed at compile time.
  const char* tail;
  failure fails;
  // Seven is what thr_create needs: six arguments and a result. Shorter rows leave the rest
  // zeroed, and finish does not read past the number of values it was given.
  value_info values[7];  // the arguments in order, then the result if any
};

// True for char* and const char* alike. The conjunction asks for a pointer first, so a plain char
// is printed as a number.
template <typename T>
constexpr bool is_string =
    std::conjunction_v<std::is_pointer<T>, std::is_same<std::remove_cv_t<std::remove_pointer_t<T>>, char>>;

/// What the tail format takes for one value: a string its precision and
/// text, anything else one word (integers widened to pointer width).
template <typename T>
auto tail_values(T value) {
  // A string yields two printf arguments, the precision and the text, to match "%.*s"; abi_strpsz
  // is read at each call, so a change by the host takes effect at once. Signed integers and enums
  // are widened with their sign: on a 64-bit system an int of -1 is shown as 0xffffffffffffffff,
  // not 0xffffffff.
  if constexpr (is_string<T>)
    return std::tuple<int, const char*>(abi_strpsz, value ? value : nilstr);
  else if constexpr (std::is_pointer_v<T>)
    return std::tuple<unsigned long>(reinterpret_cast<uintptr_t>(value));
  else if constexpr (std::is_signed_v<T> || std::is_enum_v<T>)
    return std::tuple<unsigned long>(static_cast<uintptr_t>(static_cast<intptr_t>(value)));
  else
    return std::tuple<unsigned long>(static_cast<uintptr_t>(value));
}

/// At depth 0 the printer gets the address of the copy, else the pointer itself.
template <typename T>
void type_line(const value_info& info, bool is_result, const T& value) {
  // The label goes out first, and spf_prtype then continues on the same stream.
  fputs(is_result ? retstr : info.label, __abi_outfile);
  const void* shown;
  // The pointer cast is reinterpret_cast because start functions come through here too, and
  // static_cast does not turn a function pointer into a void pointer.
  if constexpr (std::is_pointer_v<T>)
    shown = info.depth == 0 ? static_cast<const void*>(&value) : reinterpret_cast<const void*>(value);
  else
    shown = &value;
  // For a value that is not a pointer, shown is the address of a local copy further up this call,
  // so it is good only until the interposer returns.
  spf_prtype(__abi_outfile, info.type_name, info.depth, shown);
}

// Pointer, enum and void results never count as failed, whatever the row says. The integral check
// also keeps the comparisons with -1 and 0 from being compiled for pointer types.
template <typename R>
bool failed(failure fails, const R& result) {
  if constexpr (std::is_integral_v<R>) {
    if (fails == failure::when_minus_one) return result == -1;
    if (fails == failure::when_not_zero) return result != 0;
  }
  return false;
}

/// Steps 5 to 10 of a traced call: under the host's lock, the tail, the line
/// end or errno text, the type lines, then errno for the caller.
template <typename... V>
void finish(const trace_row& row, const abisym_t& sym, int saved, int err, bool has_result, bool fails,
            const V&... values) {
  // The same area must go to abilock and abiunlock. The lock is held from the tail to the last
  // type line, so that the output of one call stays together.
  alignas(16) unsigned char area[16];
  abilock(area);
  // The tuples are joined into one flat argument list. For tnf_probe_get_value, the four values
  // probe_p, attribute, size and the result become 1 + 2 + 1 + 2 = 6 arguments, as its format
  // expects.
  std::apply([&](auto... shown) { fprintf(__abi_outfile, row.tail, shown...); },
             std::tuple_cat(tail_values(values)...));
  // This follows the tail on the same line. On Linux a fork that fails with EAGAIN reads ") =
  // 0xffffffffffffffff errno = 11 (...)", with the message from strerror in the parentheses.
  if (fails)
    fprintf(__abi_outfile, "%s%d (%s)\n", errnostr, err, strerror(err));
  else
    fputc('\n', __abi_outfile);
  // The type lines appear only if the flag given at binding was not zero.
  if (sym.a_vflag) {
    constexpr size_t count = sizeof...(V);
    // i steps through the row alongside the values; the comma fold runs left to right, so
    // values[i] describes the value being printed. In thr_create the count is 7 and i = 6 is the
    // result; in fork the count is 1 and i = 0 is already the result. With no values the fold is
    // empty.
    size_t i = 0;
    ((type_line(row.values[i], has_result && i + 1 == count, values), ++i), ...);
  }
  *__abi_real_errno() = err != 0 ? err : saved;
  abiunlock(area);
}

/// The shape of every interposer: errno kept and cleared, the real call,
/// errno read, then the output.
template <typename Fn, typename... A>
auto traced_call(const trace_row& row, const abisym_t& sym, A... args) {
  using result = decltype(reinterpret_cast<Fn>(sym.a_real)(args...));
  // Clearing errno shows whether the real call set it. If the caller had 2 and the call leaves 0,
  // finish puts 2 back; if the call sets 11, the caller sees 11. That store comes after the
  // printing, which may change errno itself.
  const int saved = *__abi_real_errno();
  *__abi_real_errno() = 0;
  // A void result cannot be held in a variable or passed on, so such functions take a branch of
  // their own.
  if constexpr (std::is_void_v<result>) {
    reinterpret_cast<Fn>(sym.a_real)(args...);
    // Read before anything else runs, since the lock and the output calls could overwrite it.
    const int err = *__abi_real_errno();
    finish(row, sym, saved, err, false, false, args...);
  } else {
    result value = reinterpret_cast<Fn>(sym.a_real)(args...);
    const int err = *__abi_real_errno();
    // The result goes last, after the arguments: finish takes the last value for the result when
    // has_result is true. After a successful fork the child passes through here as well, with a
    // value of 0.
    finish(row, sym, saved, err, true, failed(row.fails, value), args..., value);
    return value;
  }
}

// Shared by the functions that return char*: one level above char, and no label because it is used
// for results only.
constexpr value_info string_result = {nullptr, pf_char_str, 1};
constexpr value_info set_p = {"  set_p = ", pf_tnf_probe_setup_t_str, 1};
constexpr value_info probe_p = {"  probe_p = ", pf_tnf_probe_control_t_str, 1};
constexpr value_info ops = {"  ops = ", pf_tnf_ops_t_str, 1};
constexpr value_info status = {"  status = ", pf_void_str, 1};
// Used by both thread-creating rows. The parameter itself is named start in the TRACE lines, while
// the output says start_func.
constexpr value_info start_func = {"  start_func = ", pf_void_str, 2};

// For a size of 16 and a returned "abc", the tail reads size = 0x10) = "abc", provided abi_strpsz
// does not cut the text shorter.
constexpr trace_row row___tnf_probe_alloc = {
    "size = 0x%lx) = \"%.*s\"", failure::never, {{"  size = ", pf_size_t_str, 0}, string_result}};
// With no arguments and no result, the tail is just the closing parenthesis and there are no type
// lines, even with the flag set.
constexpr trace_row row___tnf_probe_notify = {")", failure::never, {}};
constexpr trace_row row__resume_ret = {"arg1 = 0x%lx)", failure::never, {{"  arg1 = ", pf_void_str, 1}}};
// There are no arguments, so the single entry describes the result.
constexpr trace_row row_fork1 = {") = 0x%lx", failure::when_minus_one, {{nullptr, pf_pid_t_str, 0}}};
constexpr trace_row row_fork = {") = 0x%lx", failure::when_minus_one, {{nullptr, pf_pid_t_str, 0}}};
// The result is an int where 0 means success, hence when_not_zero and not the -1 test of the fork
// rows.
constexpr trace_row row_pthread_create = {"thread = 0x%lx, attr = 0x%lx, start_func = 0x%lx, arg3 = 0x%lx) = 0x%lx",
                                          failure::when_not_zero,
                                          {{"  thread = ", pf_pthread_t_str, 1},
                                           {"  attr = ", pf_pthread_attr_t_str, 1},
                                           start_func,
                                           {"  arg3 = ", pf_void_str, 1},
                                           {nullptr, pf_int_str, 0}}};
constexpr trace_row row_pthread_exit = {"status = 0x%lx)", failure::never, {status}};
// A non-zero result is printed like any other here; no errno text follows.
constexpr trace_row row_thr_create = {
    "stack_base = 0x%lx, stack_size = 0x%lx, start_func = 0x%lx, arg = 0x%lx, flags = 0x%lx, new_thread_ID = 0x%lx) "
    "= 0x%lx",
    failure::never,
    {{"  stack_base = ", pf_void_str, 1},
     {"  stack_size = ", pf_size_t_str, 0},
     start_func,
     {"  arg = ", pf_void_str, 1},
     {"  flags = ", pf_long_str, 0},
     {"  new_thread_ID = ", pf_thread_t_str, 1},
     {nullptr, pf_int_str, 0}}};
constexpr trace_row row_thr_exit = {"status = 0x%lx)", failure::never, {status}};
constexpr trace_row row_tnf_allocate = {"ops = 0x%lx, size = 0x%lx) = 0x%lx",
                                        failure::never,
                                        {ops, {"  size = ", pf_size_t_str, 0}, {nullptr, pf_void_str, 1}}};
constexpr trace_row row_tnf_probe_debug = {"set_p = 0x%lx)", failure::never, {set_p}};
constexpr trace_row row_tnf_probe_get_arg_indexed = {
    "probe_p = 0x%lx, index = 0x%lx, buffer = 0x%lx) = 0x%lx",
    failure::never,
    {probe_p, {"  index = ", pf_int_str, 0}, {"  buffer = ", pf_void_str, 1}, {nullptr, pf_void_str, 1}}};
constexpr trace_row row_tnf_probe_get_chars = {
    "slot = 0x%lx) = \"%.*s\"", failure::never, {{"  slot = ", pf_void_str, 1}, string_result}};
constexpr trace_row row_tnf_probe_get_num_args = {
    "probe_p = 0x%lx) = 0x%lx", failure::never, {probe_p, {nullptr, pf_int_str, 0}}};
// The result is an enum, which tail_values widens to a full word like a signed integer.
constexpr trace_row row_tnf_probe_get_type_indexed = {
    "probe_p = 0x%lx, index = 0x%lx) = 0x%lx",
    failure::never,
    {probe_p, {"  index = ", pf_int_str, 0}, {nullptr, pf_tnf_arg_kind_t_str, 0}}};
// size is a ulong_t*, so the tail shows the address and not the number stored there; the type
// printer receives the pointer with depth 1.
constexpr trace_row row_tnf_probe_get_value = {
    "probe_p = 0x%lx, attribute = \"%.*s\", size = 0x%lx) = \"%.*s\"",
    failure::never,
    {probe_p, {"  attribute = ", pf_char_str, 1}, {"  size = ", pf_ulong_t_str, 1}, string_result}};
constexpr trace_row row_tnf_process_disable = {")", failure::never, {}};
constexpr trace_row row_tnf_process_enable = {")", failure::never, {}};
constexpr trace_row row_tnf_thread_disable = {")", failure::never, {}};
constexpr trace_row row_tnf_thread_enable = {")", failure::never, {}};
// The entries must keep the parameter order ops, probe_p, set_p: nothing but position ties a value
// to its label and type name.
constexpr trace_row row_tnf_trace_alloc = {"ops = 0x%lx, probe_p = 0x%lx, set_p = 0x%lx) = 0x%lx",
                                           failure::never,
                                           {ops, probe_p, set_p, {nullptr, pf_void_str, 1}}};
constexpr trace_row row_tnf_trace_commit = {"set_p = 0x%lx)", failure::never, {set_p}};
constexpr trace_row row_tnf_trace_end = {"set_p = 0x%lx)", failure::never, {set_p}};
constexpr trace_row row_tnf_trace_rollback = {"set_p = 0x%lx)", failure::never, {set_p}};
}  // namespace

/// The interposer for fn, its binding record and its exported entry.
#define TRACE(fn, ret, params, ...)                                                                           \
  static abisym_t __abi_libtnfprobe_##fn##_sym;                                                               \
  static ret libtnfprobe_##fn params {                                                                        \
    return traced_call<decltype(&libtnfprobe_##fn)>(row_##fn,                                                 \
                                                    __abi_libtnfprobe_##fn##_sym __VA_OPT__(, ) __VA_ARGS__); \
  }                                                                                                           \
  extern "C" void* __abi_libtnfprobe_##fn(void* real_function, int flag) {                                    \
    __abi_libtnfprobe_##fn##_sym.a_real = real_function;                                                      \
    __abi_libtnfprobe_##fn##_sym.a_vflag = flag;                                                              \
    return reinterpret_cast<void*>(&libtnfprobe_##fn);                                                        \
  }

// Each use needs a row named row_ plus the function's name, and the trailing arguments must repeat
// the parameters in order, since they are paired with the row by position. The exported entry has
// to be called before the interposer it returns, because until then a_real is null; a later call
// replaces the function and the flag for calls that follow. __VA_OPT__ leaves out the comma for
// functions without parameters.
TRACE(__tnf_probe_alloc, char*, (size_t size), size)
TRACE(__tnf_probe_notify, void, (void))
TRACE(_resume_ret, void, (void* arg1), arg1)
TRACE(fork1, pid_t, (void))
TRACE(fork, pid_t, (void))
TRACE(pthread_create, int, (pthread_t * thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg3), thread,
      attr, start, arg3)
TRACE(pthread_exit, void, (void* status), status)
TRACE(thr_create, int,
      (void* stack_base, size_t stack_size, void* (*start)(void*), void* arg, long flags, thread_t* new_thread_ID),
      stack_base, stack_size, start, arg, flags, new_thread_ID)
TRACE(thr_exit, void, (void* status), status)
TRACE(tnf_allocate, void*, (tnf_ops_t * ops, size_t size), ops, size)
TRACE(tnf_probe_debug, void, (tnf_probe_setup_t * set_p), set_p)
TRACE(tnf_probe_get_arg_indexed, void*, (tnf_probe_control_t * probe_p, int index, void* buffer), probe_p, index,
      buffer)
TRACE(tnf_probe_get_chars, char*, (void* slot), slot)
TRACE(tnf_probe_get_num_args, int, (tnf_probe_control_t * probe_p), probe_p)
TRACE(tnf_probe_get_type_indexed, tnf_arg_kind_t, (tnf_probe_control_t * probe_p, int index), probe_p, index)
TRACE(tnf_probe_get_value, char*, (tnf_probe_control_t * probe_p, char* attribute, ulong_t* size), probe_p, attribute,
      size)
TRACE(tnf_process_disable, void, (void))
TRACE(tnf_process_enable, void, (void))
TRACE(tnf_thread_disable, void, (void))
TRACE(tnf_thread_enable, void, (void))
TRACE(tnf_trace_alloc, void*, (tnf_ops_t * ops, tnf_probe_control_t* probe_p, tnf_probe_setup_t* set_p), ops, probe_p,
      set_p)
TRACE(tnf_trace_commit, void, (tnf_probe_setup_t * set_p), set_p)
TRACE(tnf_trace_end, void, (tnf_probe_setup_t * set_p), set_p)
TRACE(tnf_trace_rollback, void, (tnf_probe_setup_t * set_p), set_p)
