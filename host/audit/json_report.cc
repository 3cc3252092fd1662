#include "json_report.h"

#include <string.h>

#include "line_format.h"

namespace {
constexpr char cut_note[] = " [...]";

/// The length of one UTF-8 character at text (at most left bytes), or 0
/// when the bytes there are none.
size_t utf8_length(const unsigned char* text, size_t left) {
  const unsigned char c = text[0];
  size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
  if (n == 0 || n > left || (n == 2 && c < 0xc2) || (n == 4 && c > 0xf4)) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((text[i] & 0xc0) != 0x80) return 0;
  // Overlong forms, surrogates and values past U+10FFFF.
  if (n == 3 && ((c == 0xe0 && text[1] < 0xa0) || (c == 0xed && text[1] >= 0xa0))) return 0;
  if (n == 4 && ((c == 0xf0 && text[1] < 0x90) || (c == 0xf4 && text[1] >= 0x90))) return 0;
  return n;
}

/// Text appended while it fits, never past end.
struct writer {
  char* at;
  char* end;

  bool put(const char* text, size_t n) {
    if (static_cast<size_t>(end - at) < n) return false;
    memcpy(at, text, n);
    at += n;
    return true;
  }
  bool put(const char* text) { return put(text, strlen(text)); }
};

/// One character of text as JSON writes it inside a string, into piece;
/// its length there, and in step the bytes of text it stands for.
size_t escaped(const unsigned char* text, size_t left, char (&piece)[8], size_t& step) {
  const unsigned char c = text[0];
  step = 1;
  if (c == '"' || c == '\\') {
    piece[0] = '\\', piece[1] = static_cast<char>(c);
    return 2;
  }
  if (c < 0x20) {
    constexpr char hex[] = "0123456789abcdef";
    memcpy(piece, "\\u00", 4);
    piece[4] = hex[c >> 4], piece[5] = hex[c & 15];
    return 6;
  }
  step = utf8_length(text, left);
  if (step == 0) {
    step = 1;
    memcpy(piece, "\\ufffd", 6);
    return 6;
  }
  memcpy(piece, text, step);
  return step;
}

/// A JSON string of text, cut with a note inside it where it would leave
/// less than keep bytes of the room.
void put_string(writer& w, const char* text, size_t length, size_t keep) {
  w.put("\"", 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t reserve = keep + sizeof cut_note - 1 + 1;
  for (size_t i = 0; i < length;) {
    char piece[8];
    size_t step;
    const size_t n = escaped(bytes + i, length - i, piece, step);
    if (static_cast<size_t>(w.end - w.at) < n + reserve) {
      w.put(cut_note);
      break;
    }
    w.put(piece, n);
    i += step;
  }
  w.put("\"", 1);
}

/// The fields after the text, into tail; their length (with the object
/// cut where it is long).
size_t put_tail(char* tail, size_t room, const json_report_fields& r) {
  writer w{tail, tail + room};
  char number[40];
  if (r.ipv4) w.put(",\"ipv4\":true");
  if (r.with_site) {
    w.put(",\"sites\":[{");
    if (r.object) {
      w.put("\"object\":");
      put_string(w, r.object, strlen(r.object), 40);
      w.put(",\"offset\":\"");
    } else {
      w.put("\"address\":\"");
    }
    const int n = format_text(number, sizeof number, "0x%lx\"}]", static_cast<unsigned long>(r.offset));
    w.put(number, static_cast<size_t>(n));
  }
  w.put("}\n", 2);
  return static_cast<size_t>(w.at - tail);
}
}  // namespace

size_t json_report(char* out, size_t room, const json_report_fields& r) {
  // The tail goes at the end of the room first, so that the text knows
  // what it must leave; it is moved to its place after the text.
  const size_t tail_room = room / 3;
  char* tail = out + room - tail_room;
  const size_t tail_length = put_tail(tail, tail_room, r);
  writer w{out, tail};
  char number[32];
  w.put(number, static_cast<size_t>(format_text(number, sizeof number, "{\"pid\":%d,\"program\":", r.pid)));
  put_string(w, r.program, strlen(r.program), 80);
  w.put(",\"call\":");
  put_string(w, r.call, r.call_length, 40);
  w.put(",\"text\":");
  put_string(w, r.text, r.text_length, 0);
  memmove(w.at, tail, tail_length);
  return static_cast<size_t>(w.at - out) + tail_length;
}
