/*
 * Turns arbitrary bytes into text and ids for an HTML page. html_text walks the bytes once: markup
 * characters become entities, and the rest goes by range, with utf8_length deciding whether a high
 * byte starts a valid sequence.
 */
#include "html_text.h"

#include "json_text.h"

std::string html_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&#39;";
        continue;
      case '\t':
        out += '\t';
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
      // U+2400 and on: the pictures of the control characters.
      const unsigned picture = c == 0x7f ? 0x2421 : 0x2400 + c;
      // Three-byte UTF-8: 0x01 gives U+2401, written e2 90 81.
      out += static_cast<char>(0xe0 | (picture >> 12));
      out += static_cast<char>(0x80 | ((picture >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (picture & 0x3f));
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (size_t length = utf8_length(text, i)) {
      out.append(text, i, length);
      i += length - 1;
    } else {
      // A stray byte becomes a two-byte character: 0xe9 gives c3 a9.
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// Quotes, & and < are not in the kept set, so they come out percent-encoded.
std::string html_id(const std::string& text) { return percent_encoded(text, "-._~/:!$()*+,;=@"); }
