// The type test through libmagic gives the description `file -b` writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine_test.h"
#include "file_type.h"

namespace {
struct typed_file {
  const char* name;
  std::string content;
};
}  // namespace

TEST(EngineFileType, DescriptionIsFileB) {
  scratch_dir dir;
  std::string elf = read_file("/bin/true");
  const typed_file files[] = {
      {"hello.c", "#include <stdio.h>\nint main(void) { printf(\"hi\\n\"); return 0; }\n"},
      {"header.h", "#ifndef H\n#define H\nstruct sockaddr_in a;\n#endif\n"},
      {"empty", ""},
      {"one newline", "\n"},
      {"elf binary", elf},
      {"data", std::string("\x01\x02\x03\xff\xfe\x00\x10", 7)},
      {"latin1.c", "/* caf\xe9 */\nint x;\n"},
      {"utf8.c", "/* caf\xc3\xa9 */\nint x;\n"},
      {"crlf.c", "int x;\r\nint y;\r\n"},
      {"script", "#!/bin/sh\necho hi\n"},
      {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 29)},
      {"gzip", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10)},
      {"odd 'name' $(x) \"q\".c", "int a;\n"},
      {"new\nline.c", "int a;\n"},
      {"-dash.c", "int a;\n"},
      {"long line.c", "int a = " + std::string(200000, '1') + ";\n"},
  };
  file_typer typer;
  std::string err;
  ASSERT_TRUE(typer.open(&err)) << err;
  for (const char* locale : compared_locales) {
    scoped_lc_all lc(locale);
    for (const typed_file& f : files) {
      const std::string path = (dir / f.name).string();
      write_file(path, f.content);
      program_result r = run_program("/usr/bin/file", {"-b", path});
      ASSERT_EQ(r.status, 0) << f.name;
      std::string description;
      ASSERT_TRUE(typer.describe(path, &description, &err)) << f.name << ": " << err;
      EXPECT_EQ(description + "\n", r.out) << locale << ": " << f.name;
    }
  }
  // A symbolic link is described as a link, as file does without -L.
  const std::string link = (dir / "link").string();
  ASSERT_EQ(symlink("hello.c", link.c_str()), 0);
  std::string description;
  ASSERT_TRUE(typer.describe(link, &description, &err)) << err;
  EXPECT_EQ(description + "\n", run_program("/usr/bin/file", {"-b", link}).out);
}

TEST(EngineFileType, HeadersAreDescribedAsFileDescribesThem) {
  file_typer typer;
  std::string err;
  ASSERT_TRUE(typer.open(&err)) << err;
  const std::vector<std::string> sample = header_sample(200);
  std::vector<std::string> args = {"-b"};
  args.insert(args.end(), sample.begin(), sample.end());
  std::string expected = run_program("/usr/bin/file", args).out;
  std::string got;
  for (const std::string& path : sample) {
    std::string description;
    ASSERT_TRUE(typer.describe(path, &description, &err)) << path << ": " << err;
    got += description + "\n";
  }
  EXPECT_EQ(got, expected);
}
