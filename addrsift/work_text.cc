/*
 * Turns a batch of file contents into work-file text: each has its directives hidden, one
 * preprocess call takes the whole batch, and each result, matched to its input by index, gets its
 * directives back and loses its first line.
 */
#include "work_text.h"

#include "quiet_text.h"
#include "sed_stages.h"

bool work_texts(batch_preprocessor& cpp, const std::vector<std::string_view>& contents, text_encoding encoding,
                definitions_mode definitions, std::vector<std::string>* texts, std::vector<limit_hit>* hits,
                std::vector<bool>* failed, std::string* err, bool quiet) {
  std::vector<std::string> first(contents.size());
  std::vector<std::string_view> views(contents.size());
  for (size_t k = 0; k < contents.size(); ++k) {
    first[k] = quiet ? sed_stages::hide_directives(quiet_text(contents[k]), encoding, definitions)
                     : sed_stages::hide_directives(contents[k], encoding, definitions);
    // Borrows from first, which must therefore stay unchanged until preprocess returns.
    views[k] = first[k];
  }
  std::vector<std::string> preprocessed;
  if (!cpp.preprocess(views, definitions, &preprocessed, hits, failed, err)) return false;
  texts->resize(contents.size());
  for (size_t k = 0; k < contents.size(); ++k)
    (*texts)[k] = sed_stages::from_second_line(sed_stages::restore_directives(preprocessed[k]));
  return true;
}
