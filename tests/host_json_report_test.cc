// abihost --json: whatever a report's text and names hold, the line is one
// JSON object that a strict reader takes, and it fits the room it is given.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "json_report.h"

namespace {
// Gives json_report a buffer of exactly room bytes and keeps the n bytes it reports, so the tests
// see the line without the unused tail.
std::string line_of(const json_report_fields& fields, size_t room) {
  std::string out(room, '\0');
  const size_t n = json_report(out.data(), room, fields);
  EXPECT_LE(n, room);
  out.resize(n);
  return out;
}

json_report_fields report(const std::string& text, const char* program = "prog") {
  // The returned fields point into this string, so it must outlive the call. The next call
  // overwrites it: use one result before making another. The program pointer is passed on uncopied
  // and must stay valid too.
  static std::string kept;
  kept = text;
  return {42, program, "open", 4, kept.data(), kept.size(), false, false, nullptr, 0};
}

TEST(HostJsonReport, EveryTextIsOneObjectOnOneLine) {
  const struct {
    const char* what;
    std::string text;
    // Bytes outside valid UTF-8 come back as one U+FFFD each: the surrogate ED A0 80 gives three,
    // the overlong C0 AF two.
    std::string read_back;  // as a JSON reader gives it back
  } cases[] = {
      {"plain", "open: suspect open of /etc/x", "open: suspect open of /etc/x"},
      {"quotes and backslashes", "open: \"a\\b\"", "open: \"a\\b\""},
      {"control characters", "open: a\tb\nc\x01\x7f", "open: a\tb\nc\x01\x7f"},
      {"UTF-8 kept", "open: /etc/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x90\x8d",
       "open: /etc/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x90\x8d"},
      {"bytes that are no UTF-8", "open: \xff\xfe \xc3 \xed\xa0\x80 \xc0\xaf",
       "open: \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd "
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
       "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    const std::string line = line_of(report(c.text), 4096);
    ASSERT_FALSE(line.empty()) << c.what;
    EXPECT_EQ(line.back(), '\n') << c.what;
    // The first newline must also be the last byte, so a newline within the text has to be
    // escaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << c.what;
    // With exceptions off, a bad line yields a discarded value, which fails is_object() below and
    // gets printed.
    const auto read = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(read.is_object()) << c.what << ": " << line;
    EXPECT_EQ(read["text"], c.read_back) << c.what;
    EXPECT_EQ(read["pid"], 42);
    EXPECT_EQ(read["program"], "prog");
    EXPECT_EQ(read["call"], "open");
    EXPECT_FALSE(read.contains("ipv4"));
    EXPECT_FALSE(read.contains("sites"));
  }
}

TEST(HostJsonReport, ALongTextIsCutInsideTheObject) {
  const std::string path(6000, 'x');
  // Unescaped, 3000 bytes would fit in 4096. Each quote needs at least two bytes in JSON, so these
  // take 6000 or more.
  const std::string escapes(3000, '"');
  const std::string program(300, 'p');
  for (size_t room : {size_t{4096}, size_t{512}}) {
    for (const std::string& text : {path, escapes, std::string(3000, '\xff')}) {
      json_report_fields fields = report(text, program.c_str());
      const std::string object(5000, 'o');
      fields.with_site = true;
      fields.object = object.c_str();
      fields.offset = 0x1234;
      fields.ipv4 = true;
      const std::string line = line_of(fields, room);
      const auto read = nlohmann::json::parse(line, nullptr, false);
      ASSERT_TRUE(read.is_object()) << room << ": " << line;
      EXPECT_TRUE(read["text"].get<std::string>().ends_with(" [...]")) << room;
      EXPECT_EQ(read["ipv4"], true);
      // The offset must survive although the object name alone, 5000 bytes, exceeds either room.
      EXPECT_EQ(read["sites"][0]["offset"], "0x1234") << line;
    }
  }
}

TEST(HostJsonReport, ASiteWithoutItsObjectIsAnAddress) {
  json_report_fields fields = report("umask(0001022): invalid mode");
  // The object stays null from report(), which selects the address form.
  fields.with_site = true;
  fields.offset = 0x7f0012;
  const auto read = nlohmann::json::parse(line_of(fields, 4096));
  EXPECT_EQ(read["sites"], nlohmann::json::parse(R"([{"address":"0x7f0012"}])"));
}
}  // namespace
