#pragma once
// The sed stages around the preprocessor in the per-file pipeline, as string
// transformations with exactly those commands' effect in the environment's
// locale (see text_locale.h): the first hides include and conditional lines
// behind markers, the third turns the markers back, the fourth keeps the
// lines from the second on.
#include <string>
#include <string_view>

#include "definitions.h"
#include "text_locale.h"

namespace sed_stages {
/// True when the first stage may rewrite this line (without its newline):
/// a directive line, whose first character other than a blank is '#' or
/// the digraph "%:", and, when definitions are searched as text, no
/// definition, so that it acts and keeps its text. The one place that
/// decides which lines the first stage touches; first_stage_script says
/// the same to sed.
bool first_stage_rewrites(std::string_view line, definitions_mode mode);

/// The first stage's sed script, one -e argument: on the lines that
/// first_stage_rewrites picks, s/#.*include/_#_include/, s/#.*end/_#_end/,
/// s/#.*if/_#_if/ and s/#.*else/_#_else/, in that order.
std::string first_stage_script(definitions_mode mode);

/// What sed -e SCRIPT writes, SCRIPT being first_stage_script(mode).
std::string hide_directives(std::string_view text, text_encoding encoding, definitions_mode mode);

/// sed -e 's/_#_include/#include/' -e 's/_#_end/#end/'
///     -e 's/_#_if/#if/' -e 's/_#_else/#else/'
std::string restore_directives(std::string_view text);

/// sed -e '2,$w FILE': the text FILE receives.
std::string from_second_line(std::string_view text);
}  // namespace sed_stages
