/*
 * Runs many texts through one preprocessor process and deals its output back to them by line
 * markers. preprocess hides each text's directives, sorts the texts into batch members and ones
 * run alone, and hands the members to run_batch, which writes them out, runs cpp and feeds a line
 * keeper per member. Members that run_batch cannot finish, or all of them when it fails, join the
 * alone list, which is worked through last. The directory must be open first, and its name sits in
 * a global slot table that the signal cleanup reads without locks.
 */
#include "batch_preprocess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "batch_fit.h"
#include "child_run.h"
#include "cpp_layer.h"
#include "interrupt.h"
#include "read_line.h"
#include "whole_file.h"

// A batch directory in use, for a signal that ends the run: the handler
// removes what it holds, by the names batch_preprocessor gives.
struct batch_slot {
  std::atomic<bool> taken{false};
  // Set last in claiming and cleared first in releasing, so the handler never reads a dir that is
  // half written.
  std::atomic<bool> ready{false};
  std::atomic<size_t> members{0};  // member files that may exist
  // A plain array, since the handler may neither allocate nor touch a std::string that another
  // thread is changing.
  char dir[4096];
};

namespace {
constexpr std::string_view batch_name = "batch.c";
constexpr std::string_view stdin_name = "<stdin>";

/// A directory name that may stand inside a quoted #include and on the
/// left of -fmacro-prefix-map without being read otherwise.
bool plain_path(std::string_view path) {
  // A quote would end the #include name early and an equals sign would split the map option, so
  // /var/tmp passes and /tmp/a=b does not. The cast keeps isalnum defined for bytes above 127.
  for (char c : path)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-')) return false;
  return !path.empty() && path.front() == '/';
}

// Fixed slots, claimed by an atomic exchange, as threads open their own.
batch_slot batch_slots[128];
// An atomic built on a lock could hang the handler if the signal came while that lock was held.
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Stops at end without a terminator; callers pass the array's last byte as end, so their own '\0'
// always fits.
void append(char*& at, const char* end, const char* text) {
  while (*text && at < end) *at++ = *text++;
}

/// "/f000000042.c": fixed width, so that no member's name is the start of
/// another's. Async-signal-safe.
void member_name(size_t k, char (&name)[14]) {
  memcpy(name, "/f000000000.c", sizeof name);
  // Digits fill from the right: 42 puts '2' at index 10 and '4' at index 9, and the zeros of the
  // template stay in front. Nine digits are all there is room for.
  for (int i = 10; i >= 2; --i, k /= 10) name[i] = static_cast<char>('0' + k % 10);
}

// Only async-signal-safe calls: the run may be anywhere.
void remove_batch_files() {
  for (batch_slot& slot : batch_slots) {
    if (!slot.ready) continue;
    char path[sizeof slot.dir + 32];
    const char* end = path + sizeof path - 1;
    // The count is raised before the files are written, so some may not exist yet; unlink then
    // merely fails.
    const size_t members = slot.members;
    for (size_t m = 0; m < members; ++m) {
      char name[14];
      member_name(m, name);
      char* at = path;
      append(at, end, slot.dir);
      append(at, end, name);
      *at = '\0';
      unlink(path);
    }
    char* at = path;
    append(at, end, slot.dir);
    append(at, end, "/");
    // append reads up to a '\0', which a string_view does not promise; this one views a literal,
    // which has it.
    append(at, end, batch_name.data());
    *at = '\0';
    unlink(path);
    // rmdir removes only an empty directory, so it has to follow the unlinks.
    rmdir(slot.dir);
  }
}

batch_slot* claim_slot(const std::string& dir) {
  // Equal length is refused too: the terminator needs the last byte, so 4095 characters is the
  // longest name.
  if (dir.size() >= sizeof batch_slots[0].dir) return nullptr;
  for (batch_slot& slot : batch_slots) {
    // A failed exchange writes true into expected, so it has to start as false again for each
    // slot.
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true)) continue;
    memcpy(slot.dir, dir.c_str(), dir.size() + 1);
    slot.members = 0;
    slot.ready = true;
    interrupt::set_cleanup(remove_batch_files);
    return &slot;
  }
  return nullptr;
}

bool write_file(const std::string& path, std::string_view text, std::string* err) {
  return write_whole_file(path, text, 0600) || (*err = path + ": " + strerror(errno), false);
}

}  // namespace

std::string batch_directory_base() {
  const char* tmpdir = getenv("TMPDIR");
  return tmpdir && plain_path(tmpdir) ? tmpdir : "/tmp";
}

batch_preprocessor::~batch_preprocessor() {
  if (dir_.empty()) return;
  unlink((dir_ + "/" + std::string(batch_name)).c_str());
  rmdir(dir_.c_str());
  if (slot_) {
    // ready goes before taken: the other way round, another thread could claim the slot in between
    // and have its own ready cleared here.
    slot_->ready = false;
    slot_->taken = false;
  }
}

std::string batch_preprocessor::member_path(size_t k) const {
  char name[14];
  member_name(k, name);
  return dir_ + name;
}

bool batch_preprocessor::open(std::string* err, const batch_preprocessor* learned) {
  if (!dir_.empty()) return true;
  std::string pattern =
      batch_directory_base() + "/" + std::string(batch_directory_prefix) + std::to_string(getpid()) + ".XXXXXX";
  // Recorded before it exists, so that no signal can come between.
  slot_ = claim_slot(pattern);
  if (!slot_) return *err = pattern + ": no room to record it for removal", false;
  // mkdtemp fills in the X's in the slot's own buffer, so the handler sees the final name without
  // a further copy.
  if (!mkdtemp(slot_->dir)) {
    *err = pattern + ": " + strerror(errno);
    slot_->ready = false;
    slot_->taken = false;
    slot_ = nullptr;
    return false;
  }
  dir_ = slot_->dir;
  // Copying what another instance learned saves a cpp -dM run; that instance must have finished
  // its own open.
  if (learned && !learned->dir_.empty()) {
    predefined_ = learned->predefined_;
    return true;
  }
  std::vector<std::string> command = cpp_layer::cpp_command();
  command.push_back("-dM");
  command.push_back("-");
  child_result r;
  if (!run_child(command, "", &r, err)) return false;
  if (!WIFEXITED(r.raw_status) || WEXITSTATUS(r.raw_status) != 0) return *err = "cpp -dM failed", false;
  predefined_ = read_predefined(r.out);
  return true;
}

bool batch_preprocessor::preprocess(const std::vector<std::string_view>& texts, definitions_mode mode,
                                    std::vector<std::string>* outputs, std::vector<limit_hit>* hits,
                                    std::vector<bool>* failed, std::string* err) {
  if (!open(err)) return false;
  outputs->assign(texts.size(), std::string());
  hits->assign(texts.size(), limit_hit::none);
  failed->assign(texts.size(), false);
  std::vector<cpp_lines::reading> readings(texts.size());
  // Sized once and never grown: hidden holds views into these strings, and moving a short string
  // would leave its view dangling.
  std::vector<std::string> hidden_texts(texts.size());
  std::vector<std::string_view> hidden(texts.size());
  std::vector<size_t> members;
  std::vector<std::vector<std::string>> defined;
  std::vector<size_t> alone;
  for (size_t k = 0; k < texts.size(); ++k) {
    readings[k] = cpp_lines::read(texts[k]);
    hidden_texts[k] = cpp_layer::text_for_cpp(texts[k], readings[k], mode == definitions_mode::unexpanded);
    hidden[k] = hidden_texts[k];
    batch_fit fit = fit_for_batch(hidden[k], predefined_);
    if (fit.alone) {
      alone.push_back(k);
    } else {
      members.push_back(k);
      defined.push_back(std::move(fit.defined));
    }
  }
  // A batch of one shares nothing, so the text takes the simpler path.
  if (members.size() == 1) {
    alone.push_back(members[0]);
    members.clear();
  }
  // run_batch adds to alone only after its last check has passed, so a failed batch cannot list a
  // member twice. err may keep the batch's message even though the runs below succeed; only the
  // return value tells.
  if (!members.empty() && !run_batch(texts, readings, hidden, members, defined, mode, outputs, &alone, err)) {
    ++counts_.failed_batches;
    alone.insert(alone.end(), members.begin(), members.end());
  }
  for (size_t k : alone) {
    int status;
    if (!cpp_layer::preprocess(texts[k], mode, &(*outputs)[k], &status, &(*hits)[k], err)) return false;
    ++counts_.alone_runs;
    // A run that reached a limit is reported through hits alone and is not marked failed as well.
    if ((*hits)[k] == limit_hit::none && status > 1) {
      (*failed)[k] = true;
      (*outputs)[k].clear();
    }
  }
  return true;
}

bool batch_preprocessor::run_batch(const std::vector<std::string_view>& texts,
                                   const std::vector<cpp_lines::reading>& readings,
                                   const std::vector<std::string_view>& hidden, const std::vector<size_t>& members,
                                   const std::vector<std::vector<std::string>>& defined, definitions_mode mode,
                                   std::vector<std::string>* outputs, std::vector<size_t>* unfinished,
                                   std::string* err) {
  // The limits of a run that reads all the members' texts at once.
  size_t size = 0;
  for (size_t k : members) size += texts[k].size();
  const child_limits limits = limits_for(size);
  std::string batch;
  std::vector<std::string> command = cpp_layer::cpp_command();
  std::unordered_map<std::string, size_t> index;  // member path -> position in members
  std::vector<cpp_layer::line_keeper> keepers;
  // Set before the first member is written, so that a signal in the middle of the loop finds each
  // file made so far.
  slot_->members = members.size();
  for (size_t m = 0; m < members.size(); ++m) {
    const std::string path = member_path(m);
    if (!write_file(path, hidden[members[m]], err)) return false;
    index.emplace(path, m);
    keepers.emplace_back(texts[members[m]], readings[members[m]], mode);
    // For a member that defines N, the batch gets its #include line and then "#undef N". An #undef
    // of a name that is no longer defined is no error, so a file may have undefined it itself.
    batch += "#include \"" + path + "\"\n";
    for (const std::string& name : defined[m]) batch += "#undef " + name + "\n";
    // Only what __FILE__ expands to is mapped; the line markers must still spell the real path,
    // since index is searched by it.
    command.push_back("-fmacro-prefix-map=" + path + "=" + std::string(stdin_name));
  }
  const std::string batch_path = dir_ + "/" + std::string(batch_name);
  bool ok = write_file(batch_path, batch, err);
  child_result r;
  if (ok) {
    command.push_back(batch_path);
    ok = run_child(command, "", &r, err, limits);
    ++counts_.batch_runs;
  }
  for (size_t m = 0; m < members.size(); ++m) unlink(member_path(m).c_str());
  // Lowered only after the unlinks, so that a signal between them still removes the rest.
  slot_->members = 0;
  // cpp's status is 1 for any error in a file, which is no failure here.
  if (!ok || limit_reached(r, limits) != limit_hit::none || !WIFEXITED(r.raw_status) || WEXITSTATUS(r.raw_status) > 1)
    return false;

  // Every member must be entered and left once, in order; any other file
  // name among them (a marker spelt by a macro, say) makes the reading uncertain.
  std::vector<int> entered(members.size(), 0), left(members.size(), 0);
  // current is the member being read, or -1 while in the batch file; last is the latest member
  // entered.
  long current = -1, last = -1;
  std::string_view rest = r.out;
  while (!rest.empty()) {
    const std::string_view line = take_line(rest);
    long number;
    std::string_view file;
    if (!cpp_layer::parse_marker(line, &number, &file)) {
      // Lines that belong to the batch file itself, outside a member, are dropped.
      if (current >= 0) keepers[current].line(line);
      continue;
    }
    if (auto it = index.find(std::string(file)); it != index.end()) {
      const long m = static_cast<long>(it->second);
      if (current != m) {
        // A new member may start only from the batch file, for the first time and in list order.
        // After member 0 (last = 0) only member 1 passes; a marker for member 2, or for 0 again,
        // fails the batch. A further marker for the current member skips this test and just moves
        // its line number.
        if (current >= 0 || entered[m] || m != last + 1 || (last >= 0 && !left[last])) return false;
        entered[m] = 1;
        last = m;
      }
      current = m;
      keepers[m].marker(number);
    } else if (file == batch_path) {
      // Coming back to the batch file is what closes a member, the final one included.
      if (current >= 0) left[current] = 1;
      current = -1;
    } else if (last >= 0) {
      // Before the first member the driver's implicit includes pass by;
      // after it, no other file can appear.
      return false;
    }
  }
  for (size_t m = 0; m < members.size(); ++m)
    if (!entered[m] || !left[m]) return false;
  // Outputs are filled only now that the whole reading has held, so a failed batch leaves them
  // empty for the runs alone.
  for (size_t m = 0; m < members.size(); ++m) {
    if (!keepers[m].read_to_end())
      unfinished->push_back(members[m]);
    else
      (*outputs)[members[m]] = keepers[m].finish();
  }
  return true;
}
