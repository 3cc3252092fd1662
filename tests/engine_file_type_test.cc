// The type test through libmagic gives the description `file -b` writes,
// reading the open file as `file -b -` reads its standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine_test.h"
#include "file_type.h"

namespace {
struct typed_file {
  const char* name;
  std::string content;
};

/// The typer's description of the file at path, read through a descriptor.
std::string described(file_typer& typer, const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  std::string description, err;
  EXPECT_TRUE(typer.describe(fd, &description, &err)) << path << ": " << err;
  close(fd);
  return description;
}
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
      EXPECT_EQ(described(typer, path) + "\n", r.out) << locale << ": " << f.name;
      // The command pipeline's form: the open file on standard input.
      EXPECT_EQ(run_program("/usr/bin/file", {"-b", "-"}, f.content).out, r.out) << locale << ": " << f.name;
    }
  }
  // What is described is the file that was opened, whatever the path names
  // by the time libmagic reads.
  const std::string source = (dir / "hello.c").string();
  const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(rename((dir / "png").c_str(), source.c_str()), 0);
  std::string description;
  ASSERT_TRUE(typer.describe(fd, &description, &err)) << err;
  close(fd);
  EXPECT_EQ(description + "\n", run_program("/usr/bin/file", {"-b", "-"}, files[0].content).out);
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
  for (const std::string& path : sample) got += described(typer, path) + "\n";
  EXPECT_EQ(got, expected);
}
