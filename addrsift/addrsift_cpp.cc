// addrsift-cpp: the C preprocessor stage of addrsift's pipeline on systems
// without /usr/ccs/lib/cpp. It runs GCC's cpp and turns its line markers back
// into empty lines, so that its output holds one leading empty line and then
// exactly one line per input line: the pipeline drops the first line, and the
// line numbers of the results are then those of the source file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
bool options_ok(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') return false;
    for (const char* p = arg + 1; *p; ++p)
      if (*p != 'B' && *p != 'P') return false;
  }
  return true;
}

std::string read_all(int fd) {
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

long count_lines(const std::string& text) {
  long lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

/// Parses a GCC line marker ("# 12 \"file\" flags"); false for any other line.
bool parse_marker(const std::string& line, long& number, std::string& file) {
  if (line.size() < 3 || line[0] != '#' || line[1] != ' ') return false;
  char* end = nullptr;
  number = strtol(line.c_str() + 2, &end, 10);
  if (end == line.c_str() + 2 || *end != ' ' || end[1] != '"') return false;
  const char* name = end + 2;
  const char* close = strrchr(name, '"');
  if (!close) return false;
  file.assign(name, close);
  return true;
}

/// Starts cpp on the text (held in a memory file as its standard input) and
/// returns the read end of its output.
int start_cpp(const std::string& text, pid_t& pid) {
  int input = memfd_create("addrsift-cpp-input", 0);
  if (input < 0) return -1;
  for (size_t off = 0; off < text.size();) {
    ssize_t n = write(input, text.data() + off, text.size() - off);
    if (n <= 0) return -1;
    off += static_cast<size_t>(n);
  }
  lseek(input, 0, SEEK_SET);
  int out[2];
  if (pipe(out) != 0) return -1;
  pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(input, 0);
    dup2(out[1], 1);
    close(input);
    close(out[0]);
    close(out[1]);
    // -undef keeps words such as linux or unix in the scanned text as they are.
    execlp("cpp", "cpp", "-undef", "-w", "-x", "c", "-", static_cast<char*>(nullptr));
    perror("addrsift-cpp: cpp");
    _exit(127);
  }
  close(input);
  close(out[1]);
  return out[0];
}
}  // namespace

int main(int argc, char** argv) {
  if (!options_ok(argc, argv)) {
    fprintf(stderr, "usage: addrsift-cpp [-B] [-P] < input > output\n");
    return 2;
  }
  std::string text = read_all(0);
  long input_lines = count_lines(text);
  pid_t pid = 0;
  int fd = start_cpp(text, pid);
  if (fd < 0) {
    perror("addrsift-cpp");
    return 2;
  }
  FILE* in = fdopen(fd, "r");
  FILE* out = stdout;
  fputc('\n', out);
  long next = 1;  // the input line that the next output line stands for
  bool in_input = true;
  std::string line, file;
  char* buf = nullptr;
  size_t cap = 0;
  for (ssize_t n; (n = getline(&buf, &cap, in)) > 0;) {
    line.assign(buf, static_cast<size_t>(n));
    if (line.back() == '\n') line.pop_back();
    long number;
    if (parse_marker(line, number, file)) {
      in_input = file == "<stdin>";
      if (in_input)
        for (; next < number; ++next) fputc('\n', out);
      continue;
    }
    if (!in_input) continue;
    fputs(line.c_str(), out);
    fputc('\n', out);
    ++next;
  }
  free(buf);
  fclose(in);
  for (; next <= input_lines; ++next) fputc('\n', out);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
