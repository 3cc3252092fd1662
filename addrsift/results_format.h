#pragma once
// The files of a results base, as addrsift writes them and addrsift-report
// reads them: where they lie, the preamble that names the scan, the header
// that opens the block of each file, and the N:text result lines under it.
#include <sys/types.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

/// The five state files under "results", in the order a fresh start removes them.
enum state_file { last_file, skipped_list, all_files, primary_results, secondary_results, state_file_count };

/// The five pattern sets, whose copies lie under "config", in the order the
/// creation mode writes them and a fresh start copies them.
enum pattern_set { skip_extension, skip_type, primary, secondary, ignore, pattern_set_count };

namespace results_format {
inline constexpr const char* results_dir = "results";
inline constexpr const char* config_dir = "config";
inline constexpr const char* config_names[pattern_set_count] = {"skip_xtensions", "skip_file_types", "primary_strings",
                                                                "secondary_strings", "ignore_strings"};
/// In config, only when the scan searches definitions as text
/// (ADDRSIFT_DEFINITIONS=text), so that a resumption that does not is told.
inline constexpr const char* definitions_record = "definitions_as_text";
/// In config, only when the scan is -S's (the recommended configuration).
inline constexpr const char* recommended_record = "recommended";
/// In config, for -S: the patterns of the names the project gives its IPv4
/// things, searched with the primary patterns, and those names, each with
/// its IPv6 twin and where it is first written ("NAME\tTWIN\tPATH:LINE").
inline constexpr const char* learned_patterns = "learned_strings";
inline constexpr const char* learned_names = "learned_names";
/// The primary patterns that tie a file to IPv4 by a name, not a number
/// alone: the copy's lines but those the set's number_lines lists.
inline constexpr const char* named_patterns = "named_strings";
/// In the installed set: the lines of its primary file that are about numbers.
inline constexpr const char* number_lines = "number_lines";
/// In the installed set: the lines of its primary file whose hits are primary
/// only in a file that handles no IPv6 address; in config, those patterns.
inline constexpr const char* family_lines = "family_lines";
inline constexpr const char* family_patterns = "family_strings";
inline constexpr const char* state_names[state_file_count] = {"ipv6.last", "ipv6.skipped", "ipv6.all_files",
                                                              "ipv6.primary.results", "ipv6.secondary.results"};

enum class level { primary, secondary };

inline state_file results_file(level which) { return which == level::primary ? primary_results : secondary_results; }

/// The opening of a results file: the search root, the pattern copy searched
/// for and the ignore copy whose matches were left out.
std::string preamble(level which, const std::string& root, const std::string& patterns, const std::string& ignore);

/// The search root named by the preamble at the start of in; false when in
/// does not start with a preamble.
bool read_preamble_root(FILE* in, std::string* root);

/// The header of a file's block; in the primary file after two empty lines.
std::string header(level which, const std::string& path);

/// A name -S learned, as a line of learned_names holds it.
struct learned_entry {
  std::string name, why, where;  // why: the IPv6 twin, or a phrase with a blank
  /// Whether it was learned from its twin: a bare name, never a phrase.
  bool from_twin() const { return why.find(' ') == std::string::npos; }
};
std::string learned_line(const learned_entry& entry);
/// False for a line that is no such entry.
bool parse_learned_line(const std::string& line, learned_entry* entry);
/// Whether a learned name is searched only as a member (after "." or
/// "->"): a short name (in, ip) is too common a word on its own, unless it
/// says 4 (ip4, in4, v4).
inline bool learned_as_member(const std::string& name) {
  return name.size() < 4 && name.find('4') == std::string::npos;
}
/// The ERE that finds the uses of one learned name.
std::string learned_name_pattern(const std::string& name);

/// A local name -S learned: a variable or parameter of one function,
/// declared with an IPv4 type, whose uses in its lines are hits.
struct local_entry {
  std::string name, why;  // why: "declared as TYPE"
  long from = 0, to = 0;  // the lines it means that in
  std::string path;       // from the search root, as learned_entry's where
};
inline constexpr const char* learned_locals = "learned_locals";
std::string local_line(const local_entry& entry);
/// False for a line that is no such entry.
bool parse_local_line(const std::string& line, local_entry* entry);
/// The ERE that finds a local name's uses: any whole word, short or long.
std::string local_name_pattern(const std::string& name);

/// The line number a result line starts with (egrep -n writes them).
long result_number(const std::string& line);
/// What a result line holds after its number and colon.
std::string_view result_text(std::string_view line);
/// egrep -n's lines, by their numbers.
std::map<long, std::string> results_by_number(std::string_view found);
/// The lines back as egrep -n writes them, in their numbers' order.
std::string numbered_results(const std::map<long, std::string>& lines);

/// Reads a results file line by line, telling headers from result lines.
/// Result lines start with their number, so they are never taken for a
/// header, and a path (one line, absolute) never for a line of stars.
class reader {
 public:
  enum class item { header, result, other };

  reader(FILE* in, level which) : in_(in), which_(which) {}
  /// Reads the next line; false at the end.
  bool next();

  item kind() const { return kind_; }
  /// The file whose block is being read; empty before the first header.
  const std::string& path() const { return path_; }
  /// For a header: where it starts, its empty lines included.
  off_t header_start() const { return header_start_; }
  /// For a result line: its number and its text.
  long number() const { return number_; }
  const std::string& text() const { return text_; }
  /// Where what was read ends in whole: after the last header or result
  /// line that was written out. Less than the length read when the file
  /// ends inside a line or a header, as a failed write leaves it.
  off_t whole_end() const { return whole_end_; }

 private:
  FILE* in_;
  level which_;
  item kind_ = item::other;
  std::string line_, path_, pending_path_, text_;
  off_t offset_ = 0, stars_at_ = 0, header_start_ = 0, whole_end_ = 0;
  int empty_before_ = 0, empty_run_ = 0, state_ = 0;
  long number_ = 0;
};

/// Whether the results file read from in holds any file's block beyond
/// its preamble; reads in up to the first.
bool names_a_file(FILE* in, level which);
}  // namespace results_format
