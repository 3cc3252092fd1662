// Several files at once: the results are byte for byte those of a scan of
// one file at a time, whatever the number of jobs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "addrsift_test.h"

namespace fs = std::filesystem;

namespace {
TEST(AddrsiftJobs, AnyNumberOfJobsWritesTheSameBytes) {
  scratch_dir dir;
  fs::path src = dir / "src", base = dir / "base";
  fs::create_directories(src / "sub");
  std::string large;
  for (int line = 1; line <= 20000; ++line) large += "int v" + std::to_string(line) + " = socket(AF_INET, 1, 0);\n";
  write_file(src / "sub/large.c", large);
  for (int i = 0; i < 30; ++i) {
    std::string n = std::to_string(i);
    std::string text = i % 3 == 0   ? "int quiet" + n + ";\n"
                       : i % 4 == 0 ? std::string("\x00\x01\x02\xff\xfe\x80\x81\x90\x00\x13", 10)
                                    : "int s" + n + " = socket(AF_INET, 1, 0);\n#pragma AF_INET\n";
    write_file(src / ("f" + n + ".c"), text);
  }
  write_file(src / "lib.o", "x");

  // What each run leaves, by verbose or not: its messages and state files.
  std::map<bool, std::vector<std::string>> one_at_a_time;
  for (const char* jobs : {"1", "4", "3"}) {
    scoped_env setting("ADDRSIFT_JOBS", jobs);
    for (bool verbose : {false, true}) {
      fs::remove_all(base);
      std::vector<std::string> args = {"-f", src.string(), "-r", base.string()};
      if (verbose) args.insert(args.end(), {"-v", "x"});
      program_result r = addrsift(args, "", dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> texts = {r.err};
      for (const std::string& name : state_files) texts.push_back(read_file(base / "results" / name));
      if (std::string(jobs) == "1") {
        one_at_a_time[verbose] = texts;
        continue;
      }
      // Compared whole; a printed difference of these would be too large to read.
      const std::vector<std::string>& expected = one_at_a_time[verbose];
      for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(texts[i] == expected[i])
            << jobs << " jobs, verbose " << verbose << ", " << (i == 0 ? "messages" : state_files[i - 1]);
    }
  }
}

// -S learns in parts of the list, one for each job, cut where the bytes
// are even: names whose twins, typedefs and uses fall in other parts (and
// a large file that draws a part's end to itself) are learned as by one.
TEST(AddrsiftJobs, RecommendedLearnsTheSameWhateverTheJobs) {
  scratch_dir dir;
  fs::path src = dir / "src", base = dir / "base";
  fs::create_directories(src);
  std::string large;
  for (int line = 1; line <= 5000; ++line) large += "int big" + std::to_string(line) + " = NA_INET4;\n";
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.c", i);
    std::string text = "int plain" + std::to_string(i) + ";\n";
    if (i == 5) text += "typedef struct in_addr my_v4;\n";
    if (i == 150) text = large;
    if (i == 250) text += "typedef my_v4 peer_t;\npeer_t far_peer;\n";
    if (i == 290) text += "int x = NA_INET6; y = far_peer;\n";
    write_file(src / name, text);
  }
  std::vector<std::string> first;
  for (const char* jobs : {"1", "4"}) {
    scoped_env setting("ADDRSIFT_JOBS", jobs);
    fs::remove_all(base);
    program_result r = addrsift({"-S", "-f", src.string(), "-r", base.string()}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> texts = {read_file(base / "config/learned_names"), read_file(base / "config/learned_locals"),
                                      read_file(base / "results/ipv6.primary.results")};
    EXPECT_NE(texts[0].find("NA_INET4"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("far_peer"), std::string::npos) << texts[0];
    if (first.empty()) {
      first = texts;
      continue;
    }
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(texts[i] == first[i]) << jobs << " jobs, file " << i;
  }
}

// A file the built-in engine leaves to the commands ends its job's batch;
// the files after it go to the next batch, while other jobs work on later
// ones. A skip-type pattern only grep can match sends every file there.
TEST(AddrsiftJobs, FilesLeftToTheCommandsKeepTheirPlace) {
  if (commands_engine_chosen()) GTEST_SKIP() << "the built-in engine's batches";
  scratch_dir dir;
  fs::path src = dir / "src", base = dir / "base";
  fs::create_directories(src);
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    write_file(src / ("f" + n + ".c"), i % 4 == 0 ? "int quiet;\n" : "int s" + n + " = socket(AF_INET, 1, 0);\n");
  }
  write_file(dir / "types", "ELF\ndata\n(xyz)\\1\n");
  std::vector<std::string> one_job;
  for (const char* jobs : {"1", "4"}) {
    scoped_env setting("ADDRSIFT_JOBS", jobs);
    fs::remove_all(base);
    program_result r =
        addrsift({"-f", src.string(), "-r", base.string(), "-t", (dir / "types").string()}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> texts = {r.err};
    for (const std::string& name : state_files) texts.push_back(read_file(base / "results" / name));
    if (one_job.empty())
      one_job = texts;
    else
      EXPECT_EQ(texts, one_job);
  }
  // The primary results (after the messages) reach the last file.
  EXPECT_NE(one_job[1].find((src / "f11.c").string()), std::string::npos);
}

TEST(AddrsiftJobs, AnInvalidNumberIsRefused) {
  scratch_dir dir;
  fs::create_directories(dir / "src");
  for (const char* value : {"0", "-1", "abc", "", "2x", "129"}) {
    scoped_env setting("ADDRSIFT_JOBS", value);
    program_result r = addrsift({"-f", (dir / "src").string(), "-r", (dir / "base").string()}, "", dir.path());
    EXPECT_EQ(r.status, 2) << value;
    EXPECT_EQ(r.err, std::string("ADDRSIFT_JOBS must be a whole number from 1 to 128, not \"") + value +
                         "\".  Terminating...\n");
    EXPECT_FALSE(fs::exists(dir / "base")) << value;
  }
}
}  // namespace
