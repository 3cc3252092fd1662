#pragma once
// Text made safe for an HTML page, whatever bytes a path or a source line
// holds.
#include <string>

/// Text for an element or a quoted attribute: markup characters escaped,
/// bytes that are not valid UTF-8 taken as Latin-1, control characters
/// shown as their pictures, so the page is valid UTF-8 and shows every byte.
std::string html_text(const std::string& text);

/// An id that is also its own URL fragment ("src/net.c:12"): characters a
/// fragment may hold kept, every other byte percent-encoded.
std::string html_id(const std::string& text);
