// A porting map for a browser: one self-contained page with the totals,
// bar charts per directory and rule (primary and secondary apart, so a noisy
// secondary rule cannot hide the primary work), the files with most primary
// hits, a tree of directories, the advice per rule, and every file's hits
// among their source lines. Against a baseline it adds what changed since:
// the counts, the progress, and per directory what was fixed and what is
// left; new hits are marked. Hits are kept in an unnamed temporary file as
// they come, so memory follows the number of files and rules; each file's
// hits are read back, one file at a time, at the end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "html_page.h"
#include "html_text.h"
#include "report_format.h"
#include "results_base.h"
#include "rule_help.h"
#include "source_lines.h"

namespace {
/// How many lines of source are shown above and below a hit.
constexpr long context_lines = 2;

// path opens the source and looks up unread lines; relative is what the page shows, sorts by and
// turns into the file's anchor.
struct file_entry {
  std::string path, relative;
  long primary = 0, secondary = 0;
  bool ran = false;  // a hit line of it ran
  // Half-open offsets. A file gets a further range when its hits resume after another file's.
  std::vector<std::pair<long, long>> chunks;  // byte ranges of its records in the spool
};

/// One line of a file with hits, as the page shows it.
struct hit_row {
  bool primary = false, secondary = false;
  bool added = false;  // a hit of the line is new since the baseline
  long ran = -1;       // calls at run time on the line; -1 without run-time reports
  // Positions in rules_, each once per line, in the order met.
  std::vector<uint16_t> rules;
  std::string text;
};

// Call add for each hit, then finish once. add keeps the counts and the file and rule tables in
// memory and sends the lines to the spool; finish writes the sections from the tables and reads
// the spool back for the file section alone.
class html_format : public report_format {
 public:
  // tmpfile returns null on failure. The object still works then: add and write_files set
  // spool_failed_, and the page goes out without lines.
  html_format(const results_base& base, FILE* out)
      : base_(base), out_(out), spool_(tmpfile()), progress_(read_scan_progress(base)) {}
  ~html_format() override {
    if (spool_) fclose(spool_);
  }

  // Appends one record: line, primary, added, ran, rule count, rule indexes, text length, text.
  // read_rows takes the fields back in the same order and widths, so the two must change together.
  void add(const report_hit& hit) override {
    // This comes first because it sets current_, used below for the rule and unmatched lists, and
    // makes sure there is a chunk for the last line to extend.
    file_entry& file = entry_for(hit);
    (hit.found.where == level::primary ? file.primary : file.secondary)++;
    std::string record;
    put(record, static_cast<int64_t>(hit.found.line));
    put(record, static_cast<uint8_t>(hit.found.where == level::primary));
    put(record, static_cast<uint8_t>(hit.baseline == baseline_state::added));
    put(record, static_cast<int64_t>(hit.ran));
    // Zero calls and the -1 for no report both leave the file unmarked.
    file.ran |= hit.ran > 0;
    put(record, static_cast<uint16_t>(hit.rules.size()));
    for (const rule* r : hit.rules) put(record, rule_index(r, current_));
    // Comparing with the last entry is enough to list a file once while its hits come together.
    if (hit.rules.empty() && (unmatched_files_.empty() || unmatched_files_.back() != current_))
      unmatched_files_.push_back(current_);
    put(record, static_cast<uint32_t>(hit.source.size()));
    record += hit.source;
    // The flag stays set after one failure, and read_rows then reads nothing, so chunk ranges that
    // no longer match the spool are not used.
    spool_failed_ |= !spool_ || fwrite(record.data(), 1, record.size(), spool_) != record.size();
    file.chunks.back().second += static_cast<long>(record.size());
  }

  // The page is written to its end even when the spool failed, since the counts do not depend on
  // it. err is set only in that case, together with the false result.
  bool finish(const report_summary& summary, std::string* err) override {
    write_page_start(out_, base_.search_root);
    write_overview(summary);
    write_rules(summary);
    write_learned(summary);
    write_runtime(summary);
    write_files(summary.unread_sources, summary.runtime);
    write_page_end(out_);
    if (spool_failed_) *err = "no room in a temporary file for the hits: the html page lists no lines";
    return !spool_failed_;
  }

 private:
  template <typename T>
  static void put(std::string& record, T value) {
    // The raw bytes in the machine's own order will do, as the same process reads them back. T
    // must be trivially copyable.
    record.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  template <typename T>
  static bool get(const std::string& data, size_t& at, T& value) {
    // On false neither at nor value has changed. The bytes are copied out because a field can
    // start at an offset unaligned for its type.
    if (at + sizeof value > data.size()) return false;
    std::copy_n(data.data() + at, sizeof value, reinterpret_cast<char*>(&value));
    at += sizeof value;
    return true;
  }

  file_entry& entry_for(const report_hit& hit) {
    // files_.size() is the position the new entry takes, so the push_back must follow before
    // anything else is added.
    auto [it, added] = file_index_.try_emplace(hit.found.path, files_.size());
    if (added) files_.push_back({hit.found.path, hit.relative, 0, 0, false, {}});
    // Taken after the push_back, which may move the entries.
    file_entry& file = files_[it->second];
    // Hits come file by file, so a file's records lie in one range per
    // results file.
    if (it->second != current_ || file.chunks.empty()) {
      // The spool is only appended to until finish, so its position is its end. If file A wrote 80
      // bytes, A holds 0 to 80 and B starts as 80 to 80; more hits of A then open a second range.
      const long at = spool_ ? ftell(spool_) : 0;
      file.chunks.emplace_back(at, at);
      current_ = it->second;
    }
    return file;
  }

  // Numbers a rule at its first hit and notes the file among those the rule hit. Rules are told
  // apart by address, so each must stay in place until the page is written. Records hold the
  // number in 16 bits, which keeps up to 65,536 rules distinct.
  uint16_t rule_index(const rule* r, size_t file) {
    auto [it, added] = rule_index_.try_emplace(r, static_cast<uint16_t>(rules_.size()));
    if (added) {
      rules_.push_back(r);
      rule_files_.emplace_back();
    }
    std::vector<size_t>& files = rule_files_[it->second];
    // Ten hits of a rule in one file, coming together, list the file once.
    if (files.empty() || files.back() != file) files.push_back(file);
    return it->second;
  }

  void write_overview(const report_summary& summary) {
    page_totals totals;
    totals.files_scanned = progress_.known ? progress_.scanned : -1;
    totals.files_with_hits = static_cast<long>(summary.per_file.size());
    totals.primary = summary.primary_hits;
    totals.secondary = summary.secondary_hits;
    totals.skipped = static_cast<long>(summary.skipped.size());
    totals.listed = progress_.listed;
    totals.handled = progress_.handled;
    totals.complete = progress_.known && progress_.complete;
    totals.progress_known = progress_.known;
    totals.incomplete = summary.incomplete;
    const baseline_summary& b = summary.baseline;
    totals.compared = b.given;
    totals.added = b.added();
    totals.unchanged = b.unchanged;
    totals.fixed = b.fixed;
    totals.earlier = b.hits;
    totals.earlier_date = scan_date(b.scanned);
    totals.runtime = summary.runtime;
    totals.ran_hits = summary.ran_hits;
    write_totals(out_, totals);

    static const std::vector<bar_part> levels = {{"bp", "primary"}, {"bs", "secondary"}};
    std::vector<bar> directories, progress;
    for (const auto& [name, count] : summary.per_directory) {
      // A directory with no hits left drops out of this chart but stays in the progress chart,
      // where its fixed hits still count.
      if (count.total() > 0) directories.push_back({name, "", {count.primary, count.secondary}});
      progress.push_back({name, "", {count.fixed, count.total()}});
    }
    write_bars(out_, "Hits per top-level directory", levels, directories);
    if (b.given)
      write_bars(out_, "Fixed since the baseline and left, per top-level directory", {{"bf", "fixed"}, {"bl", "left"}},
                 progress);
    std::vector<bar> rules;
    for (const auto& [id, count] : summary.per_rule) {
      // The summary files hits without a rule under "?". The link must use the name write_rule
      // builds its anchor from.
      const std::string shown = id == "?" ? unmatched_rule_id : id;
      rules.push_back({shown, "#" + html_id("rule:" + shown), {count.primary, count.secondary}});
    }
    write_bars(out_, "Hits per rule (a line can match several)", levels, rules);
    std::vector<ranked_file> most;
    // Files with only secondary hits go in with 0, and write_top_files drops them.
    for (const file_entry& file : files_) most.push_back({file.relative, "#" + html_id(file.relative), file.primary});
    write_top_files(out_, "Files with most primary hits", most, 10);

    std::vector<tree_file> tree;
    for (const file_entry& file : files_)
      tree.push_back({file.relative, "#" + html_id(file.relative), file.primary + file.secondary});
    // This also closes the overview section that write_totals opened, so it has to come last here.
    write_tree(out_, tree);
  }

  void write_rules(const report_summary& summary) {
    fputs("<section id=\"rules\"><h2>Rules</h2>\n", out_);
    auto count_of = [&](const std::string& id) {
      const auto count = summary.per_rule.find(id);
      return count == summary.per_rule.end() ? 0L : count->second.total();
    };
    // Positions are sorted instead of rules_ itself, because the spooled records and rule_files_
    // refer to rules by position. Rules with equal counts keep the order in which they were first
    // met.
    std::vector<size_t> order(rules_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return count_of(rules_[a]->id) > count_of(rules_[b]->id); });
    for (size_t i : order) write_rule(rules_[i]->id, describe(*rules_[i]), count_of(rules_[i]->id), rule_files_[i]);
    // Hits without a rule come last, whatever their count.
    if (summary.per_rule.contains("?"))
      write_rule(unmatched_rule_id, describe_unmatched(), count_of("?"), unmatched_files_);
    fputs("</section>\n", out_);
  }

  // files holds positions in files_. The "rule:" anchor is built the same way in write_overview
  // and write_learned, whose links break if it changes here alone.
  void write_rule(const std::string& id, const rule_help& help, long count, const std::vector<size_t>& files) {
    std::string html = "<article class=\"rule\" id=\"" + html_id("rule:" + id) + "\"><h3>" + html_text(id) +
                       "</h3><p>" + html_text(help.advice) + "</p><details><summary>" + std::to_string(count) +
                       " hits in " + std::to_string(files.size()) + " files</summary><ul>";
    for (size_t file : files)
      html +=
          "<li><a href=\"#" + html_id(files_[file].relative) + "\">" + html_text(files_[file].relative) + "</a></li>";
    html += "</ul></details></article>\n";
    fputs(html.c_str(), out_);
  }

  void write_learned(const report_summary& summary) {
    if (summary.learned.empty()) return;
    std::string html =
        "<section id=\"learned\"><h2>Names learned from the project</h2><p class=\"legend\">Searched as IPv4 "
        "names, each with its rule.</p><table class=\"learned\"><tr><th>Name</th><th>First written at</th>"
        "<th>Why</th></tr>\n";
    for (const results_format::learned_entry& name : summary.learned) {
      // A name with hits links to its rule.
      const std::string id = "learned/" + name.name;
      // write_rules makes an article only for rules that had hits, so a link for any other name
      // would lead nowhere.
      const std::string shown = summary.per_rule.contains(id)
                                    ? "<a href=\"#" + html_id("rule:" + id) + "\">" + html_text(name.name) + "</a>"
                                    : html_text(name.name);
      html += "<tr><td>" + shown + "</td><td>" + html_text(name.where) + "</td><td>" +
              html_text(learned_because(name)) + "</td></tr>\n";
    }
    html += "</table></section>\n";
    fputs(html.c_str(), out_);
  }

  /// The run-time reports that no hit line stands for.
  void write_runtime(const report_summary& summary) {
    // With run-time reports but no unmatched call the section still appears, with an empty table.
    if (!summary.runtime) return;
    std::string html =
        "<section id=\"runtime\"><h2>IPv4 calls at run time with no hit</h2><p class=\"legend\">Calls whose "
        "sites lie outside the scanned tree (a library, an interpreter's module) or on no hit line.</p>"
        "<table class=\"learned\"><tr><th>Calls</th><th>Call</th><th>Where</th></tr>\n";
    for (const runtime_unmatched& u : summary.runtime_no_hit)
      html += "<tr><td>" + std::to_string(u.calls) + "</td><td>" + html_text(u.text.empty() ? u.call : u.text) +
              "</td><td>" + html_text(u.where) + "</td></tr>\n";
    html += "</table></section>\n";
    fputs(html.c_str(), out_);
  }

  void write_files(const std::map<std::string, unread_source>& unread_sources, bool runtime) {
    fputs(
        "<section id=\"files\"><h2>Files</h2><p class=\"legend\">Hit lines: <span class=\"p\">primary</span> "
        "<span class=\"s\">secondary</span>, with the rules they match; two lines of source around each.</p>\n",
        out_);
    // A filter for a page with run-time reports; the script makes it work.
    if (runtime)
      fputs("<p class=\"filter\"><label><input type=\"checkbox\" id=\"ran-only\"> only the files whose IPv4 "
            "code ran</label></p>\n",
            out_);
    // The flush must come before the first read: C asks for it when a stream turns from writing to
    // reading, and a full disk may show only when buffered bytes go out. Setting the flag makes
    // read_rows return nothing, so each file is still listed with its counts, and finish reports
    // the failure.
    if (!spool_ || spool_failed_ || fflush(spool_) != 0) {
      spool_failed_ = true;
      // The page says so too: the counts above hold, the lines are missing.
      fputs("<p class=\"error\">The hits could not be kept for this page (no room for a temporary file).</p>\n", out_);
    }
    // Only positions are sorted, so the entries stay where the other tables point.
    std::vector<size_t> order(files_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return files_[a].relative < files_[b].relative; });
    for (size_t i : order) write_file(files_[i], unread_sources);
    fputs("</section>\n", out_);
  }

  std::map<long, hit_row> read_rows(const file_entry& file) {
    std::map<long, hit_row> rows;
    if (!spool_ || spool_failed_) return rows;
    for (const auto& [start, end] : file.chunks) {
      std::string data(static_cast<size_t>(end - start), '\0');
      if (fseek(spool_, start, SEEK_SET) != 0 || fread(data.data(), 1, data.size(), spool_) != data.size()) break;
      for (size_t at = 0; at < data.size();) {
        int64_t line;
        uint8_t primary, added;
        int64_t ran;
        uint16_t count;
        uint32_t length;
        // A record cut short ends this chunk only; rows already gathered stay.
        if (!get(data, at, line) || !get(data, at, primary) || !get(data, at, added) || !get(data, at, ran) ||
            !get(data, at, count))
          break;
        hit_row& row = rows[static_cast<long>(line)];
        (primary ? row.primary : row.secondary) = true;
        row.added |= added != 0;
        // The largest count is taken, not the sum: two hits on one line that both report 3 calls
        // show 3.
        row.ran = std::max(row.ran, static_cast<long>(ran));
        for (uint16_t k = 0, index; k < count && get(data, at, index); ++k)
          if (std::find(row.rules.begin(), row.rules.end(), index) == row.rules.end()) row.rules.push_back(index);
        if (!get(data, at, length) || at + length > data.size()) break;
        // The hits of a line each carry its text, and the last one read is kept.
        row.text.assign(data, at, length);
        at += length;
      }
    }
    return rows;
  }

  void write_file(const file_entry& file, const std::map<std::string, unread_source>& unread_sources) {
    const std::string id = html_id(file.relative);
    std::string html = std::string("<details class=\"file") + (file.ran ? " ran" : "") + "\" id=\"" + id +
                       "\"><summary><span class=\"path\">" +
                       html_text(file.relative) + "</span> <span class=\"n\">" + std::to_string(file.primary) +
                       " primary, " + std::to_string(file.secondary) + " secondary</span></summary>\n";
    // Empty when the spool failed; the file then shows its counts over an empty table.
    const std::map<long, hit_row> rows = read_rows(file);
    std::string why;
    const bool readable = sources_.readable(file.path, &why);
    // Looked up by path, not by the relative name shown.
    const auto unread = unread_sources.find(file.path);
    if (!readable)
      html += "<p class=\"gone\">The file cannot be read now (" + html_text(why) +
              "): the lines are shown as the scan saw them.</p>";
    else if (unread != unread_sources.end())
      html += "<p class=\"gone\">Some lines cannot be read now (" + html_text(unread->second.why) +
              "): they are shown as the scan saw them.</p>";
    html += "<table class=\"src\">";
    // Lines count from 1, so 0 means nothing is written yet.
    long shown_to = 0;  // the last line written
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      // Context starts two lines up but not before what is already shown. With hits on 10 and 13,
      // the first shows 8 to 12 and the second starts at 13 with no gap; a next hit on 20 starts
      // at 18, and as 15 was the last line shown, a gap row comes before it.
      const long from = std::max(it->first - (readable ? context_lines : 0), std::max(shown_to + 1, 1L));
      if (shown_to > 0 && from > shown_to + 1) html += "<tr class=\"gap\"><td colspan=\"3\">\xe2\x8b\xaf</td></tr>";
      // A line that cannot be read is left out; the hit below still appears, as its text comes
      // from the spool.
      for (long line = from; line < it->first; ++line) context_row(html, file, line);
      hit_row_html(html, id, it->first, it->second);
      shown_to = it->first;
      // The lines below, up to the next hit.
      const auto next = std::next(it);
      const long until = readable ? it->first + context_lines : it->first;
      // Stops short of the next hit, which writes its own row, and at the first line that cannot
      // be had, such as past the end of the file. shown_to then stays at the last line really
      // written.
      for (long line = it->first + 1; line <= until && (next == rows.end() || line < next->first); ++line) {
        if (!context_row(html, file, line)) break;
        shown_to = line;
      }
    }
    html += "</table></details>\n";
    fputs(html.c_str(), out_);
  }

  // Writes nothing and returns false when the source does not give the line.
  bool context_row(std::string& html, const file_entry& file, long line) {
    std::string_view text;
    if (!sources_.line(file.path, line, &text)) return false;
    html += "<tr><th>" + std::to_string(line) + "</th><td>" + html_text(std::string(source_text(text))) + "</td></tr>";
    return true;
  }

  // The text is the one stored at scan time, not read from the source now. The anchor is the
  // file's anchor, a colon and the line number, so a single line can be linked to.
  void hit_row_html(std::string& html, const std::string& file_id, long line, const hit_row& row) {
    const std::string id = file_id + ":" + std::to_string(line);
    // A line with hits of both levels gets both classes. read_rows sets at least one of the flags,
    // so "s" is right when primary is unset.
    html += std::string("<tr class=\"") + (row.primary ? row.secondary ? "p s" : "p" : "s") + (row.added ? " new" : "") +
            "\" id=\"" + id +
            "\"><th><a href=\"#" + id + "\">" + std::to_string(line) + "</a></th><td>" +
            html_text(std::string(source_text(row.text))) + "</td><td class=\"r\">";
    // Plain ids, not links: a large page stays light; the rules section
    // and the charts link to the advice.
    for (size_t k = 0; k < row.rules.size(); ++k) html += (k ? " " : "") + html_text(rules_[row.rules[k]]->id);
    if (row.rules.empty()) html += "?";
    if (row.ran > 0) html += " <span class=\"ran\">ran " + std::to_string(row.ran) + "</span>";
    html += "</td></tr>";
  }

  /// A CRLF file's lines without their CR.
  static std::string_view source_text(std::string_view text) {
    // Takes off a single CR, as the row would otherwise carry it into the page.
    return !text.empty() && text.back() == '\r' ? text.substr(0, text.size() - 1) : text;
  }

  // Held by reference and read again in finish, so it must outlive this object.
  const results_base& base_;
  FILE* out_;
  FILE* spool_;
  bool spool_failed_ = false;
  scan_progress progress_;
  std::vector<file_entry> files_;
  std::unordered_map<std::string, size_t> file_index_;
  // The file of the latest hit. SIZE_MAX equals no position, so the first hit opens a chunk.
  size_t current_ = SIZE_MAX;
  std::vector<const rule*> rules_;
  std::unordered_map<const rule*, uint16_t> rule_index_;
  // Runs parallel to rules_: entry i lists the files rule i hit, in the order met.
  std::vector<std::vector<size_t>> rule_files_;
  std::vector<size_t> unmatched_files_;
  source_lines sources_;
};
}  // namespace

// out is written to but not closed here; it and base must stay valid until finish returns.
std::unique_ptr<report_format> make_html_format(const results_base& base, FILE* out) {
  return std::make_unique<html_format>(base, out);
}
