#pragma once
// The sed stages around the preprocessor in the per-file pipeline, as string
// transformations with exactly those commands' effect in the environment's
// locale (see text_locale.h): the first hides include and conditional lines
// behind markers, the third turns the markers back, the fourth keeps the
// lines from the second on.
#include <string>
#include <string_view>

#include "text_locale.h"

namespace sed_stages {
/// True when the first stage may rewrite this line (without its newline).
/// The one place that decides which lines the first stage touches.
bool first_stage_rewrites(std::string_view line);

/// sed -e 's/#.*include/_#_include/' -e 's/#.*end/_#_end/'
///     -e 's/#.*if/_#_if/' -e 's/#.*else/_#_else/'
std::string hide_directives(std::string_view text, text_encoding encoding);

/// sed -e 's/_#_include/#include/' -e 's/_#_end/#end/'
///     -e 's/_#_if/#if/' -e 's/_#_else/#else/'
std::string restore_directives(std::string_view text);

/// sed -e '2,$w FILE': the text FILE receives.
std::string from_second_line(std::string_view text);
}  // namespace sed_stages
