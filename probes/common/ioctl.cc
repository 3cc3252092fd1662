// The ioctl probe: every request is judged against the table of the requests
// known on the interface being ported to.
#include <stdint.h>
#include <sys/ioctl.h>

#include "probe_frame.h"
#include "profile.h"

namespace {
using probes::report;

// What check_request does with a request. silent passes it; bufmod_flag, cdio_block_size and
// cdio_speed test the argument against a list of values; ptm_private and sad_private report it
// whatever the argument. undefined stands in no row of the table: it is the answer when a code is
// not found.
enum treatment : uint8_t { silent, bufmod_flag, cdio_block_size, cdio_speed, ptm_private, sad_private, undefined };

// The code is unsigned, so that values with the top bit set sort above the rest: 0x80026203
// follows 0x40844101, where as a signed int it would come before everything.
struct request_row {
  uint32_t code;
  treatment how;
};

// Sorted by code, so that it can be searched by halves.
constexpr request_row requests[] = {
    {0x00000001, silent},      {0x00000002, silent},          {0x00000003, silent},      {0x00000004, silent},
    {0x00000005, silent},      {0x00000006, silent},          {0x00000007, silent},      {0x0000000f, silent},
    {0x00000010, silent},      {0x00000064, silent},          {0x00000065, silent},      {0x00000066, silent},
    {0x00000067, silent},      {0x00000401, silent},          {0x00000402, silent},      {0x00000403, silent},
    {0x00000404, silent},      {0x00000405, silent},          {0x00000406, silent},      {0x00000407, silent},
    {0x00000408, silent},      {0x0000040b, silent},          {0x0000040c, silent},      {0x0000040d, silent},
    {0x00000410, silent},      {0x00000414, silent},          {0x00000416, silent},      {0x00000421, silent},
    {0x00000433, silent},      {0x00000434, silent},          {0x00000435, silent},      {0x00000436, silent},
    {0x00000437, silent},      {0x00000438, silent},          {0x00000439, silent},      {0x0000043a, silent},
    {0x0000043b, silent},      {0x00000446, silent},          {0x00000456, silent},      {0x00000465, silent},
    {0x00000466, silent},      {0x00000467, silent},          {0x00000468, silent},      {0x0000046a, silent},
    {0x00000497, silent},      {0x00000498, silent},          {0x00000499, silent},      {0x0000049a, silent},
    {0x0000049b, silent},      {0x0000049c, silent},          {0x0000049d, silent},      {0x0000049e, silent},
    {0x0000049f, silent},      {0x000004a0, silent},          {0x000004a1, silent},      {0x000004a4, silent},
    {0x000004a5, silent},      {0x000004a6, cdio_block_size}, {0x000004a7, silent},      {0x000004a8, silent},
    {0x000004a9, silent},      {0x000004aa, silent},          {0x000004ab, cdio_speed},  {0x000004c9, silent},
    {0x00004201, silent},      {0x00004202, silent},          {0x00004203, silent},      {0x00004204, silent},
    {0x00004205, silent},      {0x00004206, silent},          {0x00004207, silent},      {0x00004208, bufmod_flag},
    {0x00004209, silent},      {0x00004400, silent},          {0x00004401, silent},      {0x00004402, silent},
    {0x00004403, sad_private}, {0x00004408, silent},          {0x00004409, silent},      {0x0000446e, silent},
    {0x0000446f, silent},      {0x00004470, silent},          {0x00004600, silent},      {0x00004602, silent},
    {0x00004603, silent},      {0x00004604, silent},          {0x00004605, silent},      {0x00004606, silent},
    {0x00004607, silent},      {0x00004608, silent},          {0x00004609, silent},      {0x00004618, silent},
    {0x00004619, silent},      {0x0000461a, silent},          {0x0000461b, silent},      {0x0000461c, silent},
    {0x00004626, silent},      {0x00004628, silent},          {0x00004629, silent},      {0x0000462a, silent},
    {0x00004d01, silent},      {0x00004d02, silent},          {0x00004d03, silent},      {0x00004d04, silent},
    {0x00004f01, silent},      {0x00004f02, silent},          {0x00004f03, silent},      {0x00004f04, silent},
    {0x00004f06, silent},      {0x00004f07, silent},          {0x00004f08, silent},      {0x00004f0d, silent},
    {0x00004f11, silent},      {0x00005001, silent},          {0x00005002, ptm_private}, {0x00005301, silent},
    {0x00005302, silent},      {0x00005303, silent},          {0x00005304, silent},      {0x00005305, silent},
    {0x00005306, silent},      {0x00005307, silent},          {0x00005308, silent},      {0x00005309, silent},
    {0x0000530a, silent},      {0x0000530b, silent},          {0x0000530c, silent},      {0x0000530d, silent},
    {0x0000530e, silent},      {0x0000530f, silent},          {0x00005310, silent},      {0x00005311, silent},
    {0x00005313, silent},      {0x00005314, silent},          {0x00005315, silent},      {0x00005316, silent},
    {0x00005317, silent},      {0x0000531c, silent},          {0x0000531d, silent},      {0x0000531e, silent},
    {0x0000531f, silent},      {0x00005320, silent},          {0x00005321, silent},      {0x00005322, silent},
    {0x00005323, silent},      {0x00005324, silent},          {0x00005401, silent},      {0x00005402, silent},
    {0x00005403, silent},      {0x00005404, silent},          {0x00005405, silent},      {0x00005406, silent},
    {0x00005407, silent},      {0x0000540d, silent},          {0x0000540e, silent},      {0x0000540f, silent},
    {0x00005410, silent},      {0x00005467, silent},          {0x00005468, silent},      {0x00005469, silent},
    {0x0000546a, silent},      {0x0000547d, silent},          {0x0000547e, silent},      {0x0000547f, silent},
    {0x00005600, silent},      {0x00005801, silent},          {0x00005802, silent},      {0x00005803, silent},
    {0x00005804, silent},      {0x00006408, silent},          {0x00006409, silent},      {0x00006501, silent},
    {0x00006502, silent},      {0x00006603, silent},          {0x00006b00, silent},      {0x00006b05, silent},
    {0x00006b08, silent},      {0x00006b09, silent},          {0x00006b0a, silent},      {0x00006b0b, silent},
    {0x00006b0c, silent},      {0x00006b0d, silent},          {0x00006b0e, silent},      {0x00006b0f, silent},
    {0x00006b10, silent},      {0x00006b11, silent},          {0x00006b14, silent},      {0x00006b15, silent},
    {0x00006d01, silent},      {0x00006d02, silent},          {0x00006d03, silent},      {0x00006d04, silent},
    {0x00006d05, silent},      {0x00006d06, silent},          {0x00006d07, silent},      {0x00006d08, silent},
    {0x00006d09, silent},      {0x00006d0a, silent},          {0x00006d0d, silent},      {0x00006d0e, silent},
    {0x00006d0f, silent},      {0x00006d10, silent},          {0x000073fd, silent},      {0x000073fe, silent},
    {0x00007400, silent},      {0x00007401, silent},          {0x00007402, silent},      {0x00007408, silent},
    {0x00007409, silent},      {0x0000740a, silent},          {0x0000740d, silent},      {0x0000740e, silent},
    {0x00007410, silent},      {0x00007411, silent},          {0x00007412, silent},      {0x00007414, silent},
    {0x00007415, silent},      {0x00007416, silent},          {0x0000741a, silent},      {0x0000741b, silent},
    {0x0000741c, silent},      {0x0000741d, silent},          {0x0000741e, silent},      {0x0000746e, silent},
    {0x0000746f, silent},      {0x00007474, silent},          {0x00007475, silent},      {0x00007478, silent},
    {0x00007479, silent},      {0x0000747a, silent},          {0x0000747b, silent},      {0x0000747c, silent},
    {0x0000747d, silent},      {0x0000747e, silent},          {0x0000747f, silent},      {0x00007601, silent},
    {0x00007602, silent},      {0x00007a01, silent},          {0x00007a02, silent},      {0x00007a03, silent},
    {0x00007a04, silent},      {0x00007a05, silent},          {0x00007a0a, silent},      {0x0000c501, silent},
    {0x0000c502, silent},      {0x00030189, silent},          {0x20004103, silent},      {0x2000410a, silent},
    {0x2000410b, silent},      {0x20006206, silent},          {0x40026204, silent},      {0x40036205, silent},
    {0x4004667f, silent},      {0x40046957, silent},          {0x40047307, silent},      {0x40047309, silent},
    {0x40087047, silent},      {0x40206202, silent},          {0x40304104, silent},      {0x40844101, silent},
    {0x80026203, silent},      {0x80047308, silent},          {0x80047470, silent},      {0x8008410e, silent},
    {0x80087046, silent},      {0x800c4110, silent},          {0x80206201, silent},      {0x8020690c, silent},
    {0x8020690e, silent},      {0x80206910, silent},          {0x80206915, silent},      {0x8020691a, silent},
    {0x8020691c, silent},      {0x80206959, silent},          {0x8020695b, silent},      {0x8024691e, silent},
    {0x80246920, silent},      {0x8030720a, silent},          {0x8030720b, silent},      {0x803c4112, silent},
    {0xc008410d, silent},      {0xc0086914, silent},          {0xc00c4110, silent},      {0xc00c4113, silent},
    {0xc0204109, silent},      {0xc020690d, silent},          {0xc020690f, silent},      {0xc0206911, silent},
    {0xc0206916, silent},      {0xc0206919, silent},          {0xc020691b, silent},      {0xc0206958, silent},
    {0xc020695a, silent},      {0xc024691f, silent},          {0xc0284108, silent},      {0xc0344110, silent},
    {0xc0344111, silent},      {0xc0844102, silent},
};

// Counts by adding the comparison itself, which is 0 or 1 for each row. It serves the assertions
// below.
constexpr size_t count_of(treatment how) {
  size_t n = 0;
  for (const request_row& row : requests) n += row.how == how;
  return n;
}

// Strictly ascending: equal neighbours are refused too, since with two rows for one code the
// treatment found would depend on which of them the halving met first.
constexpr bool sorted() {
  for (size_t i = 1; i < sizeof requests / sizeof requests[0]; ++i)
    if (requests[i - 1].code >= requests[i].code) return false;
  return true;
}

// The counts below add up to the whole table, 293 + 5 = 298, so no row can carry undefined. A new
// row needs both the total and the count of its treatment raised.
static_assert(sizeof requests / sizeof requests[0] == 298);
static_assert(count_of(silent) == 293 && count_of(bufmod_flag) == 1 && count_of(cdio_block_size) == 1 &&
              count_of(cdio_speed) == 1 && count_of(ptm_private) == 1 && count_of(sad_private) == 1);
static_assert(sorted());

// Compared as whole values, not as a mask: 3 is reported although it is made of 1 and 2.
constexpr int bufmod_flags[] = {1, 2, 4, 8, 0x10};
constexpr int cdio_block_sizes[] = {512, 1024, 2048, 2056, 2336, 2340, 2352, 2368, 2448, 2646, 2647};
// The last value is 255 as an int; an argument of -1 does not match it.
constexpr int cdio_speeds[] = {0, 1, 3, 0xff};

// A plain scan, which is enough for lists of at most 11 values. N is deduced, so a value can be
// added to a list without changing anything here.
template <size_t N>
bool one_of(const int (&values)[N], int value) {
  for (int v : values)
    if (v == value) return true;
  return false;
}

// The plain codes (below 0x10000) are most of the table and of the calls:
// a bitmap built from the table answers for them at once.
struct plain_code_bitmap {
  // One bit for each code below 0x10000: 1024 words, 8 KiB. They start at zero, so a code with no
  // row stays unmarked.
  uint64_t words[0x10000 / 64] = {};
};

// Sets the bit of each plain row, whatever its treatment. For 0x5401, which is 21505, that is bit
// 1 of word 336, as 336 * 64 = 21504.
constexpr plain_code_bitmap make_plain_codes() {
  plain_code_bitmap bitmap;
  // The bound keeps wide codes out; they would index past the last word.
  for (const request_row& row : requests)
    if (row.code < 0x10000) bitmap.words[row.code / 64] |= uint64_t{1} << (row.code % 64);
  return bitmap;
}

// Computed by the compiler from the table, so the two cannot disagree and the map is ready before
// any constructor runs.
constexpr plain_code_bitmap plain_codes = make_plain_codes();
constexpr size_t request_count = sizeof requests / sizeof requests[0];

// Searches the half-open range from low up to, but not including, high, which must lie within the
// table; an empty range gives undefined. For 0x80047470 among the wide rows, 245 to 298, the
// middle is row 271, then 258, 265 and 262, where the code is found.
treatment search(uint32_t code, size_t low, size_t high) {
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (requests[mid].code == code) return requests[mid].how;
    // The middle row has been ruled out, so low steps past it while high, being exclusive, stops
    // on it. The range shrinks each time and the loop must end.
    if (requests[mid].code < code)
      low = mid + 1;
    else
      high = mid;
  }
  return undefined;
}

// Relies on the table being sorted: all rows before the result are plain and all from it on are
// wide. Here it is 245, the row of 0x00030189. Without any wide row it would be request_count,
// leaving an empty range to search.
constexpr size_t first_wide_row() {
  size_t i = 0;
  while (i < request_count && requests[i].code < 0x10000) ++i;
  return i;
}

// The plain codes that are not simply known: their treatment is in the table.
constexpr uint32_t plain_codes_with_treatment[] = {0x4208, 0x04a6, 0x04ab, 0x5002, 0x4403};

// Ties the list above to the table in both directions. A row with a special treatment that was not
// listed would be answered silent by lookup, losing its check; a listed code whose row is silent
// would be searched for nothing. Either mistake stops the build.
constexpr bool every_treatment_named() {
  for (const request_row& row : requests) {
    bool named = false;
    for (uint32_t code : plain_codes_with_treatment) named = named || code == row.code;
    if ((row.how != silent) != named) return false;
  }
  return true;
}
static_assert(every_treatment_named());

// Answers most plain codes without searching: 0x5401 has its bit set and is not listed, so it is
// silent; 0x5408 has no bit, so it is undefined; 0x4208 is listed, and a search of the plain rows
// gives bufmod_flag. Wide codes have no bitmap and are searched directly.
treatment lookup(uint32_t code) {
  // Must come first, as it also keeps the word index below within the bitmap.
  if (code >= 0x10000) return search(code, first_wide_row(), request_count);
  // The shift binds tighter than the &, so this moves the code's bit to the lowest place and then
  // tests it alone.
  if (!(plain_codes.words[code / 64] >> (code % 64) & 1)) return undefined;
  for (uint32_t named : plain_codes_with_treatment)
    if (code == named) return search(code, 0, first_wide_row());
  return silent;
}

/// Requests are 32-bit values; one passed as a negative int arrives
/// sign-extended and is still that value. Anything wider is undefined.
bool fits_32_bits(unsigned long request) {
  // Accepts 0x80047470 and its sign-extended form 0xffffffff80047470. Refuses 0x100005401, and
  // also 0xffffffff00005401: its upper half is all ones, but bit 31 is clear, so no negative int
  // extends to it.
  unsigned long high = request >> 32;
  return high == 0 || (high == 0xffffffffUL && (request & 0x80000000UL) != 0);
}

/// Under this platform's profile a request is known or undefined.
treatment judged(unsigned long request) {
  const uint32_t code = static_cast<uint32_t>(request);
  // Tested before code is used, since the cast has dropped the upper half: 0x100005401 would
  // otherwise pass as 0x5401.
  if (!fits_32_bits(request)) return undefined;
  // The table is not consulted under this profile, so the argument is not judged either; the
  // outcome is silent or undefined and nothing else.
  if (probes::active_profile() == probes::profile::linux_native)
    return probes::known_linux_request(code) ? silent : undefined;
  return lookup(code);
}

// Only reports; it returns nothing, so the call goes ahead whatever is found.
void check_request(int fildes, unsigned long request, unsigned long arg) {
  const uint32_t code = static_cast<uint32_t>(request);
  // Just the low 32 bits count for a request taking an int, as the upper half of the register is
  // not part of the value. For requests whose argument is a pointer this number means nothing, and
  // the cases that reach them do not use it.
  const int value = static_cast<int>(arg);
  // Each treatment has its case and there is no default, so a compiler can warn when a new one is
  // left out.
  switch (judged(request)) {
    case silent:
      break;
    case bufmod_flag:
      if (!one_of(bufmod_flags, value))
        report("ioctl(fildes=%d, request=SBIOCSFLAGS, flag=%d) bufmod unknown flag\n", fildes, value);
      break;
    case cdio_block_size:
      if (!one_of(cdio_block_sizes, value))
        report("ioctl(fildes=%d, request=CDROMSBLKMODE, value=%d): cdio unknown value\n", fildes, value);
      break;
    case cdio_speed:
      if (!one_of(cdio_speeds, value))
        report("ioctl(fildes=%d, request=CDROMSDRVSPEED, speed=%d): unknown speed\n", fildes, value);
      break;
    case ptm_private:
      // The code is printed in decimal here, unlike in the undefined case: 0x5002 appears as
      // 20482, and 0x4403 below as 17411.
      report("ioctl(fildes=%d, request=%d, arg): ptm(7D) usage of private request\n", fildes, static_cast<int>(code));
      break;
    case sad_private:
      report("ioctl(fildes=%d, request=%d, arg):  sad(7D) usage of private request\n", fildes, static_cast<int>(code));
      break;
    case undefined:
      // Shows the low 32 bits only: 0x100005401, refused for its width, is printed as 0x00005401.
      report("ioctl(fildes=%d, request=0x%08x, arg): undefined request\n", fildes, code);
      break;
  }
}
}  // namespace

// The optional third argument is taken, and handed on, as a full word. On
// x86-64 a variadic caller passes it in the same register as a fixed one, so
// the probe names it and is spared the cost of a va_list on every call.
static abisym_t __abi_libc_ioctl_sym;
static int libc_ioctl(int fildes, unsigned long request, unsigned long arg) {
  // Judged before the real call, so a report appears even when that call fails or blocks, and
  // errno afterwards is what the real call left. The request goes on in its full width, not as the
  // 32-bit code that was judged.
  check_request(fildes, request, arg);
  return probes::real<int (*)(int, unsigned long, ...)>(__abi_libc_ioctl_sym)(fildes, request, arg);
}
ABI_ENTRY(libc, ioctl)
