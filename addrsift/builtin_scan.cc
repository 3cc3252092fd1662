#include "builtin_scan.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "batch_preprocess.h"
#include "child_run.h"
#include "egrep_match.h"
#include "file_type.h"
#include "interrupt.h"
#include "read_line.h"
#include "run_end.h"
#include "safe_files.h"
#include "shell.h"
#include "text_locale.h"
#include "tools.h"
#include "work_text.h"

namespace {
// A batch ends at this many files or once its texts hold this many bytes:
// enough to share the preprocessor's start, little enough to bound memory.
constexpr size_t batch_files = 200;
constexpr size_t batch_bytes = 4 << 20;

// The batch directory, for the signal handler: it removes what a batch
// run leaves there, by the names batch_preprocessor gives them.
char batch_dir[4096];
volatile sig_atomic_t batch_dir_known = 0;

void append(char*& at, const char* end, const char* text) {
  while (*text && at < end) *at++ = *text++;
}

// Only async-signal-safe calls: the run may be anywhere.
void remove_batch_files() {
  if (!batch_dir_known) return;
  char path[sizeof batch_dir + 32];
  const char* end = path + sizeof path - 1;
  for (size_t m = 0; m <= batch_files; ++m) {
    char* at = path;
    append(at, end, batch_dir);
    char name[] = "/f000000000.c";
    size_t v = m;
    for (int i = 10; i >= 2; --i, v /= 10) name[i] = static_cast<char>('0' + v % 10);
    append(at, end, name);
    *at = '\0';
    unlink(path);
  }
  char* at = path;
  append(at, end, batch_dir);
  append(at, end, "/batch.c");
  *at = '\0';
  unlink(path);
  rmdir(batch_dir);
}

void watch_child(pid_t pid, bool started) {
  if (started)
    interrupt::add_command_group(pid);
  else
    interrupt::remove_command_group(pid);
}

std::string pattern_text(const scan_run& run, pattern_set set, bool* ok) {
  std::string text;
  if (!read_whole_file(run.config_copy[set], text)) *ok = false;
  return text;
}

/// One listed file's outcome, waiting for its turn.
struct outcome_of_file {
  std::string path;
  scan_job::outcome state = scan_job::outcome::searched;
  std::string why_left_out;
  bool by_commands = false;  // the commands give its outcome, from source
  source_file source;
  std::string primary_hits, secondary_hits, ignored_lines;
};
}  // namespace

bool chosen_engine(scan_engine* engine, run_end* end) {
  const char* name = getenv("ADDRSIFT_ENGINE");
  *engine = scan_engine::builtin;
  if (!name || strcmp(name, "builtin") == 0) return true;
  *engine = scan_engine::commands;
  if (strcmp(name, "commands") == 0) return true;
  return end_run(end, 2, message("ADDRSIFT_ENGINE must be builtin or commands, not \"%s\".  Terminating...\n", name));
}

struct builtin_scan::state {
  explicit state(const scan_run& r)
      : run(r),
        encoding(environment_encoding()),
        skip_types(pattern_text(r, skip_type, &patterns_read), encoding),
        primary(pattern_text(r, ::primary, &patterns_read), encoding),
        secondary(pattern_text(r, ::secondary, &patterns_read), encoding),
        ignore(pattern_text(r, ::ignore, &patterns_read), encoding) {}

  enum class type_answer { skip, scan, commands };
  type_answer type_test(int fd);
  void search(std::string_view text, outcome_of_file* file) const;
  bool fill(FILE* list);

  const scan_run& run;
  bool patterns_read = true;
  text_encoding encoding;
  egrep_patterns skip_types, primary, secondary, ignore;
  file_typer typer;
  bool typer_open = false;
  batch_preprocessor cpp;
  bool usable = false;
  std::deque<outcome_of_file> waiting;
};

builtin_scan::builtin_scan(const scan_run& run) : s_(std::make_unique<state>(run)) {
  std::string err;
  // The built-in preprocessor stage is our own cpp layer: a system
  // preprocessor in its place is left to the commands.
  const bool own_cpp = tools::preprocessor() != tools::system_cpp;
  const bool searches = s_->primary.usable() && s_->secondary.usable() && s_->ignore.usable();
  s_->typer_open = s_->typer.open(&err);
  if (!s_->patterns_read || !own_cpp || !searches || s_->encoding == text_encoding::unsupported || !s_->cpp.open(&err))
    return;
  const std::string& dir = s_->cpp.directory();
  if (dir.size() >= sizeof batch_dir) return;
  memcpy(batch_dir, dir.c_str(), dir.size() + 1);
  batch_dir_known = 1;
  interrupt::set_cleanup(remove_batch_files);
  watch_children(watch_child);
  s_->usable = true;
}

builtin_scan::~builtin_scan() {
  watch_children(nullptr);
  interrupt::set_cleanup(nullptr);
  batch_dir_known = 0;
}

bool builtin_scan::usable() const { return s_->usable; }

builtin_scan::state::type_answer builtin_scan::state::type_test(int fd) {
  // What `file -b - | egrep -f skip_types` answers: egrep sees the
  // description and its newline.
  std::string description, err, out;
  if (typer_open && skip_types.usable() && typer.describe(fd, &description, &err) &&
      skip_types.search(description + "\n", &out))
    return out.empty() ? type_answer::scan : type_answer::skip;
  // The commands answer, and stop the run if they cannot.
  return type_answer::commands;
}

void builtin_scan::state::search(std::string_view text, outcome_of_file* file) const {
  if (!primary.search(text, &file->primary_hits) || !secondary.search(text, &file->secondary_hits)) {
    file->by_commands = true;
    return;
  }
  // As in the commands: the ignore search runs only when there is something to drop.
  if (file->primary_hits.empty() && file->secondary_hits.empty()) return;
  std::vector<long> numbers;
  if (!ignore.matching_lines(text, &numbers)) {
    file->by_commands = true;
    return;
  }
  for (long n : numbers) file->ignored_lines += std::to_string(n) + ":\n";
}

bool builtin_scan::state::fill(FILE* list) {
  std::vector<size_t> to_preprocess;
  std::vector<std::string> contents;
  size_t bytes = 0;
  std::string path;
  // A batch ends after a file the commands take: it keeps its descriptor
  // open until then, and so at most one is held open.
  while (waiting.size() < batch_files && bytes < batch_bytes && (waiting.empty() || !waiting.back().by_commands) &&
         read_line(list, path)) {
    outcome_of_file& file = waiting.emplace_back();
    file.path = path;
    // Opened once: the type test and the read see the file that was opened.
    if (!file.source.open(path, &file.why_left_out)) {
      file.state = scan_job::outcome::unreadable;
    } else if (const type_answer type = type_test(file.source.fd()); type == type_answer::skip) {
      file.state = scan_job::outcome::skipped_for_type;
    } else if (type == type_answer::commands) {
      file.by_commands = true;
    } else if (std::string text; file.source.read_all(&text)) {
      bytes += text.size();
      to_preprocess.push_back(waiting.size() - 1);
      contents.push_back(std::move(text));
    } else {
      file.by_commands = true;
    }
    // Only the commands read the file again.
    if (!file.by_commands) file.source.close();
  }
  if (waiting.empty()) return false;
  if (to_preprocess.empty()) return true;

  const std::vector<std::string_view> views(contents.begin(), contents.end());
  std::vector<std::string> texts;
  std::vector<limit_hit> hits;
  std::string err;
  if (!work_texts(cpp, views, encoding, run.definitions, &texts, &hits, &err)) {
    // The preprocessor cannot run: the first such file stops the run.
    for (size_t k : to_preprocess) waiting[k].state = scan_job::outcome::not_preprocessed;
    return true;
  }
  for (size_t i = 0; i < to_preprocess.size(); ++i) {
    outcome_of_file& file = waiting[to_preprocess[i]];
    if (hits[i] == limit_hit::none) {
      search(texts[i], &file);
      // The commands read what was read here, from memory.
      if (file.by_commands && !file.source.hold(contents[i])) file.state = scan_job::outcome::not_preprocessed;
    } else {
      file.state = scan_job::outcome::over_limit;
      file.why_left_out = row_of(hits[i])->text;
    }
  }
  return true;
}

bool builtin_scan::next(FILE* list, scan_job& job) {
  if (s_->waiting.empty() && !s_->fill(list)) return false;
  outcome_of_file file = std::move(s_->waiting.front());
  s_->waiting.pop_front();
  if (!file.by_commands) {
    job.take(file.path, file.state, file.why_left_out, file.primary_hits, file.secondary_hits, file.ignored_lines);
    return true;
  }
  job.begin(file.path, std::move(file.source));
  while (!job.finished()) {
    int raw;
    pid_t pid;
    while ((pid = waitpid(-1, &raw, 0)) < 0 && errno == EINTR) {
    }
    if (pid < 0) {
      job.lost_its_commands();
      break;
    }
    job.command_ended(pid, raw);
  }
  return true;
}
