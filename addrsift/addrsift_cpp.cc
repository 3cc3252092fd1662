// addrsift-cpp: the C preprocessor stage of addrsift's pipeline on systems
// without /usr/ccs/lib/cpp. It runs GCC's cpp and turns its line markers back
// into empty lines, so that its output holds one leading empty line and then
// exactly one line per input line: the pipeline drops the first line, and the
// line numbers of the results are then those of the source file.
//
// Two things would break that promise, so neither is let through: cpp's
// diagnostics (the pipeline merges standard error into the text), and
// directives other than definitions (#line renumbers, #include and #error
// add or stop text). Those are hidden from cpp behind a marker and come out
// as the text they were, to be searched like any other line.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
// An identifier no source holds; cpp passes it through like any other word.
constexpr std::string_view hash_marker = "__addrsift_hash__";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

/// The directive name after a '#' at pos: an identifier or a line number.
std::string_view directive_name(std::string_view line, size_t pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  size_t end = pos;
  while (end < line.size() && (isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
  return line.substr(pos, end - pos);
}

/// Hides every directive but #define and #undef behind the marker. A line
/// that continues the one before is not the start of a directive.
std::string hide_directives(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool continued = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + start, end - start);
    size_t hash = 0;
    while (hash < line.size() && is_blank(line[hash])) ++hash;
    std::string_view name = hash < line.size() && line[hash] == '#' ? directive_name(line, hash + 1) : "";
    if (!continued && hash < line.size() && line[hash] == '#' && name != "define" && name != "undef") {
      out.append(line.substr(0, hash));
      out.append(hash_marker);
      out.append(line.substr(hash + 1));
    } else {
      out.append(line);
    }
    size_t last = line.find_last_not_of("\r\n");
    continued = last != std::string_view::npos && line[last] == '\\';
    start = end;
  }
  return out;
}

/// Writes a line of cpp's output with each marker turned back into '#'.
void put_line(std::string_view line, FILE* out) {
  for (size_t at; (at = line.find(hash_marker)) != std::string_view::npos;) {
    fwrite(line.data(), 1, at, out);
    fputc('#', out);
    line.remove_prefix(at + hash_marker.size());
  }
  fwrite(line.data(), 1, line.size(), out);
  fputc('\n', out);
}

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
    // Diagnostics would land in the text stream.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    close(input);
    close(out[0]);
    close(out[1]);
    // -undef keeps words such as linux or unix in the scanned text as they are.
    execlp("cpp", "cpp", "-undef", "-w", "-x", "c", "-", static_cast<char*>(nullptr));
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
  std::string text = hide_directives(read_all(0));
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
    // Never more lines than the input has, whatever cpp writes.
    if (!in_input || next > input_lines) continue;
    put_line(line, out);
    ++next;
  }
  free(buf);
  fclose(in);
  for (; next <= input_lines; ++next) fputc('\n', out);
  int status = 0;
  waitpid(pid, &status, 0);
  // cpp says 1 when it diagnosed the source (an open comment): the text is
  // still all there. Anything else (127: no cpp, a signal) is its failure.
  if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status) == 1 ? 0 : WEXITSTATUS(status);
}
