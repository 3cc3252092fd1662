#include "builtin_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "batch_preprocess.h"
#include "egrep_match.h"
#include "family_context.h"
#include "file_type.h"
#include "interrupt.h"
#include "local_hits.h"
#include "number_context.h"
#include "read_line.h"
#include "settings.h"
#include "text_locale.h"
#include "tools.h"
#include "vocabulary.h"
#include "whole_file.h"
#include "work_text.h"

namespace {
// A batch ends at this many files or once its texts hold this many bytes:
// enough to share the preprocessor's start, little enough to bound memory.
constexpr size_t batch_files = 500;
constexpr size_t batch_bytes = 4 << 20;
// With several jobs, batches are made smaller so that every job has one,
// but not so small that the preprocessor's start outweighs the work.
constexpr size_t least_shared_batch = 16;

std::string pattern_text(const scan_run& run, pattern_set set, bool* ok) {
  std::string text;
  if (!read_whole_file(run.config_copy[set], text)) *ok = false;
  return text;
}

/// One listed file's outcome, waiting for its turn.
struct outcome_of_file : file_outcome {
  bool by_commands = false;  // the commands give its outcome, from source
  source_file source;
};

/// A listed file on its way to the writer, in list order.
struct listed_file {
  enum class stage { waiting, taken, done };
  stage at = stage::waiting;
  outcome_of_file outcome;
};

/// What one job needs of its own to work on a batch: the magic database
/// and the compiled patterns are not shared between threads, and each job
/// has its own batch directory.
class batch_worker {
 public:
  batch_worker(const std::string (&patterns)[pattern_set_count], text_encoding encoding, definitions_mode definitions,
               bool quiet, const local_names* locals, const number_context* numbers, const family_context* families)
      : locals_(locals),
        numbers_(numbers),
        families_(families),
        encoding_(encoding),
        definitions_(definitions),
        quiet_(quiet),
        skip_types_(patterns[skip_type], encoding),
        primary_(patterns[::primary], encoding),
        secondary_(patterns[::secondary], encoding),
        ignore_(patterns[::ignore], encoding) {}

  /// False when the built-in matcher or preprocessor cannot serve; what
  /// the preprocessor predefines is learned once, by the first worker.
  bool open(const batch_worker* first) {
    std::string err;
    typer_open_ = typer_.open(&err);
    return primary_.usable() && secondary_.usable() && ignore_.usable() &&
           cpp_.open(&err, first ? &first->cpp_ : nullptr);
  }
  const std::string& directory() const { return cpp_.directory(); }

  /// Works out the outcomes of the first files, in order, as far as one
  /// batch goes: it ends after a file the commands take (which keeps its
  /// descriptor until then, so each job holds at most one), or once its
  /// texts hold batch_bytes. Returns how many files it did.
  size_t work(const std::vector<listed_file*>& files);

  bool busy = false;
  std::vector<listed_file*> assigned;

 private:
  enum class type_answer { skip, scan, commands };
  type_answer type_test(int fd);
  void search(std::string_view text, outcome_of_file* file) const;

  const local_names* locals_;
  const number_context* numbers_;
  const family_context* families_;
  text_encoding encoding_;
  definitions_mode definitions_;
  bool quiet_;  // -S: dead code and literals' words left unsearched
  egrep_patterns skip_types_, primary_, secondary_, ignore_;
  file_typer typer_;
  bool typer_open_ = false;
  batch_preprocessor cpp_;
};

batch_worker::type_answer batch_worker::type_test(int fd) {
  // What `file -b - | egrep -f skip_types` answers: egrep sees the
  // description and its newline.
  std::string description, err, out;
  if (typer_open_ && skip_types_.usable() && typer_.describe(fd, &description, &err) &&
      skip_types_.search(description + "\n", &out))
    return out.empty() ? type_answer::scan : type_answer::skip;
  // The commands answer, and stop the run if they cannot.
  return type_answer::commands;
}

void batch_worker::search(std::string_view text, outcome_of_file* file) const {
  if (!primary_.search(text, &file->found[::primary]) || !secondary_.search(text, &file->found[::secondary])) {
    file->by_commands = true;
    return;
  }
  if (numbers_ && !numbers_->keeps(file->found[::primary])) file->found[::primary].clear();
  if (families_) families_->settle(text, &file->found[::primary], &file->found[::secondary]);
  if (locals_) locals_->add_hits(file->path, text, file->found[::primary], &file->found[::secondary]);
  // As in the commands: the ignore search runs only when there is something to drop.
  if (file->found[::primary].empty() && file->found[::secondary].empty()) return;
  std::vector<long> numbers;
  if (!ignore_.matching_lines(text, &numbers)) {
    file->by_commands = true;
    return;
  }
  for (long n : numbers) file->found[::ignore] += std::to_string(n) + ":\n";
}

/// A file larger than a batch goes to the commands, which stream it: in
/// memory here it would cost several times its size.
bool larger_than_a_batch(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > batch_bytes;
}

size_t batch_worker::work(const std::vector<listed_file*>& files) {
  std::vector<size_t> to_preprocess;
  std::vector<std::string> contents;
  size_t bytes = 0, done = 0;
  while (done < files.size() && bytes < batch_bytes && (done == 0 || !files[done - 1]->outcome.by_commands)) {
    outcome_of_file& file = files[done++]->outcome;
    // Opened once: the type test and the read see the file that was opened.
    if (!file.source.open(file.path, &file.reason)) {
      file.at = file_outcome::state::unreadable;
    } else if (const type_answer type = type_test(file.source.fd()); type == type_answer::skip) {
      file.at = file_outcome::state::skipped_for_type;
    } else if (type == type_answer::commands || larger_than_a_batch(file.source.fd())) {
      file.by_commands = true;
    } else if (std::string text; file.source.read_all(&text)) {
      bytes += text.size();
      to_preprocess.push_back(done - 1);
      contents.push_back(std::move(text));
    } else {
      file.by_commands = true;
    }
    // Only the commands read the file again.
    if (!file.by_commands) file.source.close();
  }
  if (to_preprocess.empty()) return done;

  const std::vector<std::string_view> views(contents.begin(), contents.end());
  std::vector<std::string> texts;
  std::vector<limit_hit> hits;
  std::vector<bool> failed;
  std::string err;
  if (!work_texts(cpp_, views, encoding_, definitions_, &texts, &hits, &failed, &err, quiet_)) {
    // The preprocessor cannot run: the first such file stops the run.
    for (size_t k : to_preprocess) files[k]->outcome.at = file_outcome::state::not_preprocessed;
    return done;
  }
  for (size_t i = 0; i < to_preprocess.size(); ++i) {
    outcome_of_file& file = files[to_preprocess[i]]->outcome;
    if (failed[i]) {
      // As the commands' preprocessing stage fails: the run ends there.
      file.at = file_outcome::state::not_preprocessed;
    } else if (hits[i] == limit_hit::none) {
      search(texts[i], &file);
      // The commands read what was read here, from memory.
      if (file.by_commands && !file.source.hold(contents[i])) file.at = file_outcome::state::not_preprocessed;
    } else {
      file.at = file_outcome::state::over_limit;
      file.reason = row_of(hits[i])->text;
    }
  }
  return done;
}
}  // namespace

struct builtin_scan::state {
  /// Hands out the waiting files at the front of the list to an idle
  /// worker, reading more of the list when too few wait; false when none
  /// is left.
  bool assign(FILE* list, batch_worker& worker);
  /// Marks what a worker did, and gives back what it left.
  void finish(batch_worker& worker, size_t done);
  void serve(batch_worker& worker);

  /// How many files a batch takes: with one job, a whole batch; with more,
  /// a share of the list, so that each job has about two.
  size_t batch_size() const;

  bool usable = false;
  size_t jobs = 1;
  long file_count = 0;
  bool list_ended = false;
  std::deque<listed_file> files;
  std::vector<std::unique_ptr<batch_worker>> workers;
  // With more than one worker, each runs on a thread of its own; the
  // files, the workers' assignments and stopping are shared under lock.
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable work_ready, work_done;
  bool stopping = false;
};

builtin_scan::builtin_scan(const scan_run& run, int job_count, long file_count) : s_(std::make_unique<state>()) {
  // The built-in preprocessor stage is our own cpp layer: a system
  // preprocessor in its place is left to the commands.
  const text_encoding encoding = environment_encoding();
  bool patterns_read = true;
  std::string patterns[pattern_set_count];
  for (pattern_set set : {skip_type, ::primary, ::secondary, ::ignore})
    patterns[set] = pattern_text(run, set, &patterns_read);
  // As egrep -f primary -f learned reads them: the lines of both.
  if (run.recommended) {
    std::string learned;
    if (!read_whole_file(learned_patterns_path(run), learned)) patterns_read = false;
    if (!patterns[::primary].empty() && !patterns[::primary].ends_with('\n')) patterns[::primary] += '\n';
    patterns[::primary] += learned;
  }
  if (!patterns_read || tools::preprocessor() == tools::system_cpp || encoding == text_encoding::unsupported) return;

  // A job more than there are files to share is only a cost.
  const long jobs = std::clamp<long>(std::min<long>(job_count, file_count), 1, max_jobs);
  s_->jobs = static_cast<size_t>(jobs);
  s_->file_count = file_count;
  for (long i = 0; i < jobs; ++i) {
    // Compiled here, one set after another: compiling reads a global.
    auto worker = std::make_unique<batch_worker>(patterns, encoding, run.definitions, run.recommended, run.locals,
                                                 run.numbers, run.families);
    const batch_worker* first = s_->workers.empty() ? nullptr : s_->workers.front().get();
    if (!worker->open(first)) return;
    s_->workers.push_back(std::move(worker));
  }
  if (jobs > 1) {
    const interrupt::signals_held held;
    try {
      for (auto& worker : s_->workers) s_->threads.emplace_back([this, w = worker.get()] { s_->serve(*w); });
    } catch (const std::system_error&) {
      // Fewer threads than jobs: the workers without one are let go; with
      // none at all, the one worker works here.
    }
    s_->workers.resize(std::max<size_t>(s_->threads.size(), 1));
  }
  s_->usable = true;
}

builtin_scan::~builtin_scan() {
  {
    std::lock_guard<std::mutex> hold(s_->lock);
    s_->stopping = true;
  }
  s_->work_ready.notify_all();
  // A worker ends the batch it is on: its commands are bounded by their limits.
  for (std::thread& thread : s_->threads) thread.join();
}

bool builtin_scan::usable() const { return s_->usable; }

size_t builtin_scan::state::batch_size() const {
  if (jobs == 1) return batch_files;
  return std::clamp((static_cast<size_t>(file_count) + 2 * jobs - 1) / (2 * jobs), least_shared_batch, batch_files);
}

bool builtin_scan::state::assign(FILE* list, batch_worker& worker) {
  worker.assigned.clear();
  const size_t size = batch_size();
  for (listed_file& file : files) {
    if (worker.assigned.size() == size) break;
    if (file.at == listed_file::stage::waiting) worker.assigned.push_back(&file);
  }
  std::string path;
  while (worker.assigned.size() < size && !list_ended) {
    if (!read_line(list, path)) {
      list_ended = true;
      break;
    }
    files.emplace_back().outcome.path = path;
    worker.assigned.push_back(&files.back());
  }
  for (listed_file* file : worker.assigned) file->at = listed_file::stage::taken;
  worker.busy = !worker.assigned.empty();
  return worker.busy;
}

void builtin_scan::state::finish(batch_worker& worker, size_t done) {
  for (size_t i = 0; i < worker.assigned.size(); ++i)
    worker.assigned[i]->at = i < done ? listed_file::stage::done : listed_file::stage::waiting;
  worker.assigned.clear();
  worker.busy = false;
}

void builtin_scan::state::serve(batch_worker& worker) {
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    work_ready.wait(held, [&] { return stopping || worker.busy; });
    if (!worker.busy) return;
    const std::vector<listed_file*> batch = worker.assigned;
    held.unlock();
    const size_t done = worker.work(batch);
    held.lock();
    finish(worker, done);
    work_done.notify_one();
  }
}

bool builtin_scan::next(FILE* list, file_outcome* outcome, source_file* for_commands) {
  state& s = *s_;
  {
    std::unique_lock<std::mutex> held(s.lock);
    for (;;) {
      if (!s.files.empty() && s.files.front().at == listed_file::stage::done) break;
      bool assigned = false;
      for (auto& worker : s.workers)
        if (!worker->busy && s.assign(list, *worker)) assigned = true;
      if (s.files.empty()) return false;
      if (s.threads.empty()) {
        // One job: the worker works here.
        batch_worker& worker = *s.workers.front();
        s.finish(worker, worker.work(worker.assigned));
        continue;
      }
      if (assigned) s.work_ready.notify_all();
      s.work_done.wait(held);
    }
  }
  // Only this thread adds files or takes them off the front.
  outcome_of_file file = std::move(s.files.front().outcome);
  s.files.pop_front();
  if (file.by_commands) *for_commands = std::move(file.source);
  *outcome = std::move(static_cast<file_outcome&>(file));
  return true;
}
