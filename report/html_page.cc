/*
 * Writes the page piece by piece to a FILE from the figures and lists it is handed, keeping no
 * state between calls. write_page_start opens the document with its style inline, and
 * write_page_end adds the script and closes it. write_totals opens the overview section and
 * write_tree closes it, so the charts and the top files belong between those two. Names and titles
 * go through html_text, while links and css classes are put in as they come, so callers must pass
 * them fit for an attribute.
 */
#include "html_page.h"

#include <algorithm>
#include <map>

#include "html_text.h"

namespace {
// The class names tie this to the markup, including what html_format writes: bp, bs, bf and bl
// colour the bar parts, and a part with a class not listed here would have no colour. The ran-only
// rule hides files only once the script has put that class on the body.
constexpr const char* style = R"(
:root{--p:#c0392b;--s:#b7791f;--line:#ddd;--muted:#666}
body{font:14px/1.45 system-ui,sans-serif;margin:0 auto;max-width:75em;padding:1em 2em;color:#222}
h1{font-size:1.6em;margin:.2em 0}h2{border-bottom:2px solid var(--line);margin-top:1.6em}
.root{color:var(--muted);word-break:break-all}
.totals{display:flex;flex-wrap:wrap;gap:.8em;margin:1em 0;padding:0}
.totals div{border:1px solid var(--line);border-radius:6px;padding:.5em 1em;min-width:9em}
.totals dt{color:var(--muted);font-size:.85em}.totals dd{margin:0;font-size:1.5em;font-weight:600}
table.bars{border-collapse:collapse;width:100%}table.bars td{padding:2px 6px;vertical-align:middle}
table.bars td.label{width:16em;word-break:break-all}table.bars td.count{width:5em;text-align:right}
.stack{display:flex;height:1em}.stack div{height:100%;min-width:1px}.stack div:first-child{border-radius:2px 0 0 2px}
.stack .bp{background:var(--p)}.stack .bs{background:var(--s)}.stack .bf{background:#2e8b57}.stack .bl{background:#999}
.legend i{display:inline-block;width:.8em;height:.8em;margin:0 .3em 0 .8em;vertical-align:middle}
.legend i.bp{background:var(--p)}.legend i.bs{background:var(--s)}.legend i.bf{background:#2e8b57}.legend i.bl{background:#999}
.progress{font-size:1.2em;font-weight:600}table.top td{padding:1px 8px}table.top td.count{text-align:right}
span.ran{padding:0 .3em;border-radius:3px;background:#2e8b57;color:#fff}
body.ran-only details.file:not(.ran){display:none}
tr.new th::after{content:"new";margin-left:.4em;padding:0 .3em;border-radius:3px;background:#1f6feb;color:#fff;font-size:10px}
.tree ul{list-style:none;padding-left:1.2em;margin:0}.tree summary,.tree li{white-space:nowrap}
.n{color:var(--muted);font-size:.9em}
.rule{border-left:4px solid #4a78b5;padding:.1em 1em;margin:1em 0}.rule h3{margin:.3em 0;font-family:monospace}
details.file{border:1px solid var(--line);border-radius:4px;margin:.3em 0}
details.file>summary{padding:.3em .6em;cursor:pointer}details.file[open]>summary{background:#f4f4f4}
.path{font-family:monospace;word-break:break-all}
table.src{border-collapse:collapse;width:100%;font:12px/1.4 monospace}
table.src th{color:var(--muted);text-align:right;padding:0 .6em;width:4em;font-weight:normal;vertical-align:top}
table.src td{white-space:pre-wrap;word-break:break-all;padding:0 .4em}
table.src td.r{white-space:normal;width:14em;font-size:11px}
tr.s td{background:#fdf6e3}tr.p td{background:#fdecea}tr[id] th a{color:var(--p);font-weight:bold}
tr.s:not(.p) th a{color:var(--s)}tr.gap td{color:var(--muted);text-align:center}
tr:target td,details:target>summary{outline:2px solid #4a78b5}
.gone,.error{color:var(--p)}.legend span{padding:0 .4em}.legend .p{background:#fdecea}.legend .s{background:#fdf6e3}
)";

// Opens the file section that holds the element a link points at; nothing
// runs per hit.
constexpr const char* script = R"(
(function(){
function reveal(){var h=location.hash.slice(1);if(!h)return;var e=document.getElementById(h);
if(!e){try{e=document.getElementById(decodeURIComponent(h))}catch(x){}}if(!e)return;
for(var d=e;d;d=d.parentElement)if(d.tagName==='DETAILS')d.open=true;e.scrollIntoView();}
addEventListener('hashchange',reveal);reveal();
var only=document.getElementById('ran-only');
if(only)only.addEventListener('change',function(){document.body.classList.toggle('ran-only',only.checked)});})();
)";

/// 1248 as "1,248".
std::string grouped(long n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5. Testing i keeps 100 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Only value is escaped; label and key are literals at each call. data-count gives a figure a
// fixed key that does not depend on the wording of its label.
void total(FILE* out, const char* label, const char* key, const std::string& value) {
  fprintf(out, "<div><dt>%s</dt><dd data-count=\"%s\">%s</dd></div>", label, key, html_text(value).c_str());
}

// A directory while the tree is built. The map keeps its subdirectories sorted by name; files
// points into the caller's list, which must outlive the tree; hits covers everything below, not
// just its own files.
struct tree_node {
  std::map<std::string, tree_node> directories;
  std::vector<const tree_file*> files;
  long hits = 0;
};

// Writes a directory and calls itself for each one inside, subdirectories before files. Only the
// root is passed open, so a large tree starts folded.
void write_node(FILE* out, const std::string& name, const tree_node& node, bool open) {
  std::string html = std::string("<details") + (open ? " open" : "") + "><summary>" + html_text(name) +
                     " <span class=\"n\">" + std::to_string(node.hits) + "</span></summary><ul>";
  fputs(html.c_str(), out);
  for (const auto& [child, sub] : node.directories) {
    fputs("<li>", out);
    write_node(out, child + "/", sub, false);
    fputs("</li>", out);
  }
  for (const tree_file* file : node.files) {
    // For a file at the root rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string leaf = file->relative.substr(file->relative.rfind('/') + 1);
    html = "<li><a href=\"" + file->href + "\">" + html_text(leaf) + "</a> <span class=\"n\">" +
           std::to_string(file->hits) + "</span></li>";
    fputs(html.c_str(), out);
  }
  fputs("</ul></details>\n", out);
}
}  // namespace

void write_page_start(FILE* out, const std::string& search_root) {
  const std::string root = html_text(search_root);
  // The style must be an argument and not part of the format, where its percent signs, as in
  // width:100%, would be taken for conversions.
  fprintf(out,
          "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
          "<title>IPv4 porting map: %s</title><style>%s</style></head><body>\n"
          "<header><h1>IPv4 porting map</h1><p class=\"root\">%s</p></header>\n",
          root.c_str(), style, root.c_str());
}

// Leaves its section open for the charts that follow; write_tree closes it.
void write_totals(FILE* out, const page_totals& totals) {
  fputs("<section id=\"overview\"><h2>Overview</h2><dl class=\"totals\">", out);
  total(out, "Files scanned", "files-scanned", totals.progress_known ? std::to_string(totals.files_scanned) : "?");
  total(out, "Files with hits", "files-with-hits", std::to_string(totals.files_with_hits));
  total(out, "Primary hits", "primary", std::to_string(totals.primary));
  total(out, "Secondary hits", "secondary", std::to_string(totals.secondary));
  total(out, "Files skipped", "skipped", std::to_string(totals.skipped));
  // Without a file list there is nothing to measure against. An unfinished list gives counts, such
  // as "incomplete: 40 of 100 files", and these stay even if a reason is given. In the other two
  // cases a reason replaces the state, so even a fully handled list then reads as incomplete.
  std::string state = !totals.progress_known ? "no file list"
                      : totals.complete      ? "complete"
                                             : "incomplete: " + std::to_string(totals.handled) + " of " +
                                              std::to_string(totals.listed) + " files";
  // The counts say it already, or the reason does.
  if (!totals.incomplete.empty() && !(totals.progress_known && !totals.complete))
    state = "incomplete (" + totals.incomplete + ")";
  total(out, "Scan", "scan", state);
  if (totals.runtime) total(out, "Hits that ran", "ran", std::to_string(totals.ran_hits));
  // Without a baseline these would be zeros that look like results, so they are left out.
  if (totals.compared) {
    total(out, "New since the baseline", "new", std::to_string(totals.added));
    total(out, "Unchanged", "unchanged", std::to_string(totals.unchanged));
    total(out, "Fixed", "fixed", std::to_string(totals.fixed));
  }
  fputs("</dl>\n", out);
  if (totals.compared)
    fprintf(out, "<p class=\"progress\" data-count=\"progress\">%s of %s hits fixed since %s</p>\n",
            grouped(totals.fixed).c_str(), grouped(totals.earlier).c_str(), html_text(totals.earlier_date).c_str());
}

// The length of the whole bar: it decides the order, the scale and the count shown beside it.
long bar::total() const {
  long sum = 0;
  for (long part : parts) sum += part;
  return sum;
}

// Takes bars by value, since it sorts and cuts the list. Each bar's parts match parts by position,
// and the shorter of the two lists sets how many are drawn.
void write_bars(FILE* out, const std::string& title, const std::vector<bar_part>& parts, std::vector<bar> bars) {
  std::stable_sort(bars.begin(), bars.end(), [](const bar& a, const bar& b) { return a.total() > b.total(); });
  constexpr size_t most = 30;
  if (bars.size() > most) {
    // The smallest bars are folded into one so that the chart has at most 30 rows: of 35 bars, 29
    // stay and the last row reads "6 more". The sums must be taken before the resize drops those
    // bars.
    bar rest{std::to_string(bars.size() - most + 1) + " more", "", std::vector<long>(parts.size())};
    for (size_t i = most - 1; i < bars.size(); ++i)
      for (size_t k = 0; k < parts.size() && k < bars[i].parts.size(); ++k) rest.parts[k] += bars[i].parts[k];
    bars.resize(most - 1);
    bars.push_back(rest);
  }
  std::string legend;
  for (const bar_part& part : parts)
    legend += std::string("<i class=\"") + part.css_class + "\"></i>" + html_text(part.name);
  fprintf(out, "<h3>%s</h3><p class=\"legend\">%s</p><table class=\"bars\">", html_text(title).c_str(),
          legend.c_str());
  // Starting at 1 keeps the division below from dividing by zero when every bar is empty. The
  // search comes after the folding because the folded row can be longer than the first bar.
  long largest = 1;
  for (const bar& b : bars) largest = std::max(largest, b.total());
  for (const bar& b : bars) {
    std::string html = "<tr><td class=\"label\">" +
                       (b.href.empty() ? html_text(b.label)
                                       : "<a href=\"" + b.href + "\">" + html_text(b.label) + "</a>") +
                       "</td><td><div class=\"stack\">";
    for (size_t k = 0; k < parts.size() && k < b.parts.size(); ++k) {
      // The style gives each part a width of at least one pixel, so a zero part would still show
      // as a sliver.
      if (b.parts[k] == 0) continue;
      char width[32];
      // Widths are shares of the longest bar, not of this one: with a longest bar of 200, a part
      // of 50 is drawn at 25.00%.
      snprintf(width, sizeof width, "%.2f%%", 100.0 * static_cast<double>(b.parts[k]) / static_cast<double>(largest));
      html += std::string("<div class=\"") + parts[k].css_class + "\" style=\"width:" + width + "\" title=\"" +
              html_text(parts[k].name) + ": " + std::to_string(b.parts[k]) + "\"></div>";
    }
    html += "</div></td><td class=\"count\">" + std::to_string(b.total()) + "</td></tr>";
    fputs(html.c_str(), out);
  }
  fputs("</table>\n", out);
}

void write_top_files(FILE* out, const std::string& title, std::vector<ranked_file> files, size_t limit) {
  // Zeros go first, so a list with nothing to rank writes no heading either.
  std::erase_if(files, [](const ranked_file& file) { return file.count == 0; });
  if (files.empty()) return;
  // Files with equal counts keep the caller's order, which also decides who makes the cut at
  // limit.
  std::stable_sort(files.begin(), files.end(),
                   [](const ranked_file& a, const ranked_file& b) { return a.count > b.count; });
  if (files.size() > limit) files.resize(limit);
  std::string html = "<h3>" + html_text(title) + "</h3><table class=\"top\">";
  for (const ranked_file& file : files)
    html += "<tr><td class=\"count\">" + std::to_string(file.count) + "</td><td><a class=\"path\" href=\"" +
            file.href + "\">" + html_text(file.relative) + "</a></td></tr>";
  fputs((html + "</table>\n").c_str(), out);
}

void write_tree(FILE* out, const std::vector<tree_file>& files) {
  tree_node root;
  for (const tree_file& file : files) {
    tree_node* node = &root;
    // The file's hits are added to the root here and to each directory on its path below: 4 hits
    // in a/b/c.cc count for the root, a and b.
    node->hits += file.hits;
    // Each slash ends a directory name, and the lookup creates that directory the first time. What
    // follows the last slash is the file itself, so a path with no slash goes straight to the
    // root.
    for (size_t start = 0, slash; (slash = file.relative.find('/', start)) != std::string::npos; start = slash + 1) {
      node = &node->directories[file.relative.substr(start, slash - start)];
      node->hits += file.hits;
    }
    node->files.push_back(&file);
  }
  fputs("<h3>Directories</h3><div class=\"tree\">", out);
  write_node(out, "./", root, true);
  // The closing section tag belongs to the one write_totals opened.
  fputs("</div></section>\n", out);
}

// The script stands at the end of the body because it looks up elements as soon as it runs, to
// open the file a link points at.
void write_page_end(FILE* out) { fprintf(out, "<script>%s</script>\n</body></html>\n", script); }
