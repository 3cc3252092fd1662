// The ioctl probe: every treatment, and the whole 32-bit space against the table.
#include <random>
#include <set>

#include "probe_host.h"

namespace {
// Compares the ioctl probe's output with a second, independent description of its table. Fixed
// cases cover each kind of treatment first; then known_requests builds the set of accepted codes
// and expected_for turns a code into the text it should produce with argument 0. The last test
// runs that comparison over the known codes, their neighbours, random codes and all 16-bit values.
// Argument words are passed as unsigned long throughout, since fake_ioctl reads that type.
std::string ioctl_call(int fildes, unsigned long request, unsigned long arg) {
  return variadic_call("__abi_libc_ioctl", &fake_ioctl, fildes, request, arg);
}

// hex is given as text with its leading zeros, because the report pads the request to eight
// digits.
std::string undefined(int fildes, const char* hex) {
  return "ioctl(fildes=" + std::to_string(fildes) + ", request=0x" + hex + ", arg): undefined request\n";
}

TEST(ProbesIoctl, EachTreatment) {
  struct ioctl_case {
    unsigned long request, arg;
    std::string expected;
  };
  // Requests with a checked argument appear with accepted and refused values: 0x4208 takes 1 and
  // 16 but not 0, 3 or -8, which is printed signed. Private requests are reported in decimal, so
  // 0x5002 shows as 20482 and 0x4403 as 17411. The last two rows differ only above bit 31: the
  // sign-extended code is known, while 0x1c0844102 is undefined although its report prints the
  // same low 32 bits, c0844102.
  const ioctl_case cases[] = {
      {0x5401, 12345, ""},
      {0x4202, 3, ""},
      {0x4208, 16, ""},
      {0x4208, 1, ""},
      {0x4208, 3, "ioctl(fildes=5, request=SBIOCSFLAGS, flag=3) bufmod unknown flag\n"},
      {0x4208, 0, "ioctl(fildes=5, request=SBIOCSFLAGS, flag=0) bufmod unknown flag\n"},
      {0x4208, static_cast<unsigned long>(-8), "ioctl(fildes=5, request=SBIOCSFLAGS, flag=-8) bufmod unknown flag\n"},
      {0x04a6, 2352, ""},
      {0x04a6, 2647, ""},
      {0x04a6, 4096, "ioctl(fildes=5, request=CDROMSBLKMODE, value=4096): cdio unknown value\n"},
      {0x04ab, 255, ""},
      {0x04ab, 0, ""},
      {0x04ab, 2, "ioctl(fildes=5, request=CDROMSDRVSPEED, speed=2): unknown speed\n"},
      {0x5002, 0, "ioctl(fildes=5, request=20482, arg): ptm(7D) usage of private request\n"},
      {0x5001, 0, ""},
      {0x4403, 0, "ioctl(fildes=5, request=17411, arg):  sad(7D) usage of private request\n"},
      {0x4401, 0, ""},
      {0x4402, 0, ""},
      {0x8004667e, 0, undefined(5, "8004667e")},
      {0x4004667f, 0, ""},
      {0x40044101, 0, undefined(5, "40044101")},
      {0x40844101, 0, ""},
      {static_cast<unsigned long>(-1), 0, undefined(5, "ffffffff")},
      {0xffffffffUL, 0, undefined(5, "ffffffff")},
      {0x00030189, 0, ""},
      {0x5400, 0, undefined(5, "00005400")},
      // A negative int request arrives sign-extended and is still the table's value.
      {static_cast<unsigned long>(static_cast<int>(0xc0844102)), 0, ""},
      {0x1c0844102UL, 0, undefined(5, "c0844102")},
  };
  for (const ioctl_case& c : cases) EXPECT_EQ(ioctl_call(5, c.request, c.arg), c.expected) << std::hex << c.request;
}

TEST(ProbesIoctl, ResultAndErrnoPassThrough) {
  // Bound directly, because the result and errno are checked here and call_bound returns only the
  // text.
  auto probe = probes_library().bind<decltype(&fake_ioctl)>("__abi_libc_ioctl", &fake_ioctl);
  captured_output out;
  fake = {};
  fake.result = static_cast<uint64_t>(-1);
  fake.err = EBADF;
  errno = 0;
  EXPECT_EQ(probe(-1, 0x5401, 0UL), -1);
  EXPECT_EQ(errno, EBADF);
  fake = {};
  fake.result = 7;
  errno = 99;
  // An undefined request is reported but not refused: the real function still runs, and its 7 and
  // the caller's errno come back.
  EXPECT_EQ(probe(-1, 0x7777, 0UL), 7);
  EXPECT_EQ(errno, 99);
  // The first request is a known one, so only the second leaves a line.
  EXPECT_EQ(out.text(), undefined(-1, "00007777"));
}

/// The known requests, written out from the interface's own lists.
std::set<uint32_t> known_requests() {
  std::set<uint32_t> known;
  // The group fills the second byte and the number the lowest one, with both ends of a range
  // included: 'T' is 0x54, so {1, 7} gives 0x5401 to 0x5407.
  auto add = [&](uint32_t group, std::initializer_list<std::pair<int, int>> ranges) {
    for (auto [first, last] : ranges)
      for (int n = first; n <= last; ++n) known.insert(group << 8 | static_cast<uint32_t>(n));
  };
  add(0x00, {{1, 7}, {15, 16}, {100, 103}});
  // The range 164 to 171 is 0x04a4 to 0x04ab and so contains the two requests with checked
  // arguments, 0x04a6 and 0x04ab.
  add(0x04, {{1, 8},
             {11, 13},
             {16, 16},
             {20, 20},
             {22, 22},
             {33, 33},
             {51, 59},
             {70, 70},
             {86, 86},
             {101, 104},
             {106, 106},
             {151, 161},
             {164, 171},
             {201, 201}});
  // 'B' is 0x42, so this range holds 0x4208, whose flag is checked.
  add('B', {{1, 9}});
  add('D', {{0, 3}, {8, 9}, {110, 112}});
  add('F', {{0, 0}, {2, 9}, {24, 28}, {38, 38}, {40, 42}});
  add('M', {{1, 4}});
  add('O', {{1, 4}, {6, 8}, {13, 13}, {17, 17}});
  add('P', {{1, 2}});
  add('S', {{1, 17}, {19, 23}, {28, 36}});
  add('T', {{1, 7}, {13, 16}, {103, 106}, {125, 127}});
  add('V', {{0, 0}});
  add('X', {{1, 4}});
  add('d', {{8, 9}});
  add('e', {{1, 2}});
  add('f', {{3, 3}});
  add('k', {{0, 0}, {5, 5}, {8, 17}, {20, 21}});
  add('m', {{1, 10}, {13, 16}});
  add('s', {{253, 254}});
  add('t', {{0, 2}, {8, 10}, {13, 14}, {16, 18}, {20, 22}, {26, 30}, {110, 111}, {116, 117}, {120, 127}});
  add('v', {{1, 2}});
  add('z', {{1, 5}, {10, 10}});
  add(0xc5, {{1, 2}});
  // These codes have bits set above the low 16, which group and number cannot express, so they are
  // listed whole.
  for (uint32_t code :
       {0x40844101u, 0xc0844102u, 0x20004103u, 0x40304104u, 0xc0284108u, 0xc0204109u, 0x2000410au, 0x2000410bu,
        0xc008410du, 0x8008410eu, 0x800c4110u, 0xc00c4110u, 0xc0344110u, 0xc0344111u, 0x803c4112u, 0xc00c4113u,
        0x80206201u, 0x40206202u, 0x80026203u, 0x40026204u, 0x40036205u, 0x20006206u, 0x4004667fu, 0x8020690cu,
        0xc020690du, 0x8020690eu, 0xc020690fu, 0x80206910u, 0xc0206911u, 0xc0086914u, 0x80206915u, 0xc0206916u,
        0xc0206919u, 0x8020691au, 0xc020691bu, 0x8020691cu, 0x8024691eu, 0xc024691fu, 0x80246920u, 0x40046957u,
        0xc0206958u, 0x80206959u, 0xc020695au, 0x8020695bu, 0x80087046u, 0x40087047u, 0x8030720au, 0x8030720bu,
        0x40047307u, 0x80047308u, 0x40047309u, 0x80047470u, 0x00030189u})
    known.insert(code);
  return known;
}

/// What a request with argument 0 must write: the private and checked ones
/// by their formats, the other known ones nothing, the rest "undefined".
std::string expected_for(uint32_t code, const std::set<uint32_t>& known) {
  // Eight digits and the terminator.
  char hex[9];
  snprintf(hex, sizeof hex, "%08x", code);
  if (!known.count(code)) return undefined(1, hex);
  // Only requests that write something for argument 0 need a case: 0 is a bad value for 0x4208 and
  // 0x04a6, and the two private requests are reported whatever the argument.
  switch (code) {
    case 0x4208:
      return "ioctl(fildes=1, request=SBIOCSFLAGS, flag=0) bufmod unknown flag\n";
    case 0x04a6:
      return "ioctl(fildes=1, request=CDROMSBLKMODE, value=0): cdio unknown value\n";
    case 0x5002:
      return "ioctl(fildes=1, request=20482, arg): ptm(7D) usage of private request\n";
    case 0x4403:
      return "ioctl(fildes=1, request=17411, arg):  sad(7D) usage of private request\n";
    default:
      return "";  // CDROMSDRVSPEED accepts 0
  }
}

TEST(ProbesIoctl, EveryTableValueAndASampleOfOthers) {
  const std::set<uint32_t> known = known_requests();
  // Guards the hand-written lists: overlapping ranges or a repeated code would vanish in the set
  // and lower the count.
  ASSERT_EQ(known.size(), 298u);
  std::vector<uint32_t> sample(known.begin(), known.end());
  // Probes just beside each known code, one step away in several digits, where a wrong range or a
  // comparison of too few bits would show. The arithmetic is unsigned and may wrap: 0x0001 - 0x100
  // gives 0xffffff01. A neighbour may itself be known, which expected_for allows for.
  for (uint32_t code : known)
    for (uint32_t delta : {1u, 0x100u, 0x10000u, 0x10000000u})
      sample.insert(sample.end(), {code + delta, code - delta});
  // The fixed seed makes the same codes come up in every run, so a failure can be repeated.
  std::mt19937 random(2026);
  for (int i = 0; i < 100000; ++i) sample.push_back(static_cast<uint32_t>(random()));
  for (uint32_t low = 0; low < 0x10000; ++low) sample.push_back(low);

  // Bound once for the whole sample, which spares a symbol lookup for each of the many codes.
  auto probe = probes_library().bind<decltype(&fake_ioctl)>("__abi_libc_ioctl", &fake_ioctl);
  int wrong = 0;
  for (uint32_t code : sample) {
    // A fresh capture for each code, so the text belongs to that call alone.
    captured_output out;
    probe(1, code, 0UL);
    // Every mismatch is counted, but only the first nine are printed, so a broken table does not
    // flood the log.
    if (out.text() != expected_for(code, known) && ++wrong < 10)
      ADD_FAILURE() << std::hex << code << ": " << out.text();
  }
  EXPECT_EQ(wrong, 0);
}
}  // namespace
