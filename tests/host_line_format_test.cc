// The host's own printf for report lines writes what the C library writes,
// within the room it is given.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "line_format.h"

namespace {
// Formats the same arguments through format_line and through vsnprintf and compares the results as
// one string. Each wrapper appends the returned length after a bar, so a right text with a wrong
// count still fails. A negative return from format_line becomes the word "unknown", which is how
// the last test sees that a format was declined. The room-limit test skips the wrappers and calls
// format_text directly.
std::string ours(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string libc(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string ours(const char* format, ...) {
  char out[256];
  va_list ap;
  va_start(ap, format);
  const int n = format_line(out, sizeof out, format, ap);
  va_end(ap);
  return n < 0 ? "unknown" : std::string(out, static_cast<size_t>(n)) + "|" + std::to_string(n);
}

std::string libc(const char* format, ...) {
  char out[256];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(out, sizeof out, format, ap);
  va_end(ap);
  // n is the whole length even when the text was cut, so a compared line must stay under 256
  // characters or this would read past the buffer.
  return std::string(out, static_cast<size_t>(n)) + "|" + std::to_string(n);
}

#define SAME(...) EXPECT_EQ(ours(__VA_ARGS__), libc(__VA_ARGS__))

TEST(HostLineFormat, WritesWhatTheCLibraryWrites) {
  // The probes' own conversions.
  SAME("umask(%07o): invalid mode\n", 01022u);
  SAME("open(path=%s, oflag=0x%08x, mode=%07o): invalid mode\n", "/etc/x", 0x241u, 0100644u);
  SAME("mmap(addr=%p, len=%d, off=%ld)\n", reinterpret_cast<void*>(0x7f00), 4096, -1L);
  SAME("%p and %p", static_cast<void*>(nullptr), reinterpret_cast<void*>(1));
  SAME("flags=%08lx", 0x123456789aUL);
  SAME("%s: unknown address family (%d)\n", "bind", -25);
  SAME("%d %d %d", INT_MIN, INT_MAX, 0);
  // The length modifiers must narrow the promoted int: 300 prints as 44 under %hhd, and 70000 as
  // 4464 under %hu.
  SAME("%ld %lu %llx %zu %hhd %hu", LONG_MIN, ULONG_MAX, 0xffULL, size_t{7}, 300, 70000);
  // What a catalogue's translation could bring.
  SAME("%-6d|%6d|%+d|% d|%06d|%.3d|%6.3d", 42, 42, 42, 42, -42, 7, -7);
  SAME("%#o %#x %#X %#o %x %X %.0d|", 8u, 255u, 255u, 0u, 0xabcu, 0xabcu, 0);
  SAME("%*d|%-*d|%.*s|%10s|%-10s|%.2s", 5, 1, 5, 2, 3, "abcdef", "ab", "ab", "abc");
  SAME("%c%c %5c|%-3c| 100%%", 'o', 'k', 'x', 'y');
  // Read through a volatile, the null stays hidden from the compiler's format checks, and %s meets
  // it at run time.
  const char* volatile none = nullptr;
  SAME("%s", none);
  SAME("%i %u", -3, 3u);
}

TEST(HostLineFormat, KeepsWithinTheRoomAndSaysTheWholeLength) {
  char out[8];
  // "abcdefgh-12" has 11 characters; a room of 8 keeps seven and the terminator.
  EXPECT_EQ(format_text(out, sizeof out, "%s-%d", "abcdefgh", 12), 11);
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_EQ(format_text(out, 1, "%d", 5), 1);
  EXPECT_STREQ(out, "");
}

TEST(HostLineFormat, LeavesWhatItDoesNotKnowToTheLibrary) {
  EXPECT_EQ(ours("%f", 1.5), "unknown");
  EXPECT_EQ(ours("%2$s %1$s", "a", "b"), "unknown");
}
}  // namespace
