#include "prompts.h"

#include <sys/stat.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "option_parser.h"
#include "run_end.h"

namespace {
constexpr const char* search_prompt =
    "file/directory for ipv6 check (Press \"return\" to check the current directory):  ";

/// Reads a text answer (one piece of at most 1023 characters) into field;
/// true when something is left after cleaning. The end of input is an empty answer.
bool read_text_answer(std::string& field) {
  char buf[1024];
  if (!fgets(buf, sizeof buf, stdin)) buf[0] = '\0';
  size_t len = strlen(buf);
  // A piece without a line end (an overlong line, or the last line of the
  // input) keeps its last character: it is part of the answer.
  if (len > 0 && buf[len - 1] == '\n') buf[len - 1] = '\0';
  field = buf;
  rm_spaces(field);
  return !field.empty();
}

enum class answer { yes, no, again, end_of_input };

answer read_yes_no() {
  char buf[80];
  if (!fgets(buf, sizeof buf, stdin)) return answer::end_of_input;
  const char* p = buf;
  while (*p == ' ') ++p;
  // The last line of the input may end without a line end.
  auto line_end = [](const char* q) { return *q == '\n' || (*q == '\0' && feof(stdin)); };
  if (line_end(p)) return answer::yes;
  if ((*p == 'y' || *p == 'Y') && line_end(p + 1)) return answer::yes;
  if ((*p == 'n' || *p == 'N') && line_end(p + 1)) return answer::no;
  return answer::again;
}

/// Asks until an answer comes; at the end of input returns end_of_input.
answer ask_yes_no(const char* question) {
  for (;;) {
    fprintf(stderr, "%s", question);
    answer a = read_yes_no();
    if (a != answer::again) return a;
  }
}

bool stat_ok(const std::string& path, struct stat& st) { return stat(path.c_str(), &st) == 0; }

void make_absolute(std::string& path) {
  char resolved[PATH_MAX];
  if (path[0] != '/' && realpath(path.c_str(), resolved)) path = resolved;
}
}  // namespace

int rm_spaces(std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) {
    text.clear();
    return 0;
  }
  size_t end = text.find(' ', start);
  text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return static_cast<int>(text.size());
}

bool getflag(char letter, const char* value, int count, std::string& field, option_parser& parser, run_end* end) {
  if (count > 0) return end_run(end, 2, message("Usage: Option -%c is used more than once.  Terminating...\n", letter));
  if (!value) return true;
  // A separate value that looks like an option is read again as one; an
  // attached one (-f-x) cannot be, or the parser would read it forever.
  if (value[0] == '-' && !parser.value_attached()) {
    parser.hand_back();
    return true;
  }
  field = value;
  return true;
}

int get_valid_directory(char letter, int success, std::string& field, const char* enter, const char* prompt) {
  if (field.empty()) {
    fprintf(stderr, "-%c: %s%s", letter, enter, prompt);
    if (!read_text_answer(field)) return 0;
  }
  struct stat st;
  while (stat_ok(field, st) && !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "-%c:  %s is a file, directory name is required.\n", letter, field.c_str());
    fprintf(stderr, "-%c:  %s%s", letter, enter, prompt);
    fflush(stdout);
    if (!read_text_answer(field)) return 0;
  }
  return success;
}

int get_fn(bool again, char letter, std::string& field, const char* prompt) {
  if (again) fprintf(stderr, "%s doesn't exist.\n", field.c_str());
  fprintf(stderr, "-%c: %s%s", letter, "Enter ", prompt);
  return read_text_answer(field) ? 1 : 0;
}

int get_valid_file(char letter, std::string& field, const char* prompt) {
  if (field.empty() && get_fn(false, letter, field, prompt) == 0) return 0;
  struct stat st;
  while (!stat_ok(field, st) || !S_ISREG(st.st_mode))
    if (get_fn(true, letter, field, prompt) == 0) return 0;
  make_absolute(field);
  return 1;
}

int get_search_target(std::string& field) {
  if (field.empty()) {
    fprintf(stderr, "-%c: %s%s", 'f', "Enter ", search_prompt);
    if (!read_text_answer(field)) return 0;
  }
  struct stat st;
  while (!stat_ok(field, st)) {
    fprintf(stderr, "%s doesn't exist.\n", field.c_str());
    fprintf(stderr, "-%c: %s%s", 'f', "Enter ", search_prompt);
    if (!read_text_answer(field)) return 0;
  }
  return 1;
}

bool ck_restart_create(const char* question, run_end* end) {
  const answer a = ask_yes_no(question);
  if (a == answer::no) return end_run(end, 0, "");
  // A script must see that nothing ran, unlike after a typed no.
  if (a == answer::end_of_input) return end_run(end, 1, "\nNo answer on standard input: nothing was done.\n");
  return true;
}

bool ask_resume(const std::string& root) {
  fprintf(stderr, "The directory \"%s\" has been checked before.\n", root.c_str());
  return ask_yes_no("Do you want to resume the previous check?(y/n)y\b") != answer::no;
}
