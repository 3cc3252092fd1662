/*
 * Walks the arguments one letter per call: index_ names the argument and pos_ the offset in it, 1
 * meaning a fresh argument.
 */
#include "option_parser.h"

#include <cstring>

int option_parser::next() {
  value_ = nullptr;
  attached_ = false;
  if (pos_ == 1) {
    if (index_ >= argc_) return done;
    const char* arg = argv_[index_];
    if (arg[0] != '-' || arg[1] == '\0') return done;
    if (strcmp(arg, "--") == 0) {
      ++index_;
      return done;
    }
  }
  const char* arg = argv_[index_];
  char letter = arg[pos_++];
  // A colon only marks letters that take a value, so it is no option itself.
  const char* entry = letter == ':' ? nullptr : strchr(options_, letter);
  bool at_end = arg[pos_] == '\0';
  if (!entry || entry[1] != ':') {
    if (at_end) ++index_, pos_ = 1;
    if (entry) return letter;
    optopt_ = letter;
    return bad_letter;
  }
  // With "f:", -fsrc gives src and advances one argument; -f src advances two.
  if (!at_end) {
    value_ = arg + pos_;
    attached_ = true;
    ++index_;
  } else if (index_ + 1 < argc_) {
    value_ = argv_[index_ + 1];
    index_ += 2;
  } else {
    ++index_;
    optopt_ = letter;
    pos_ = 1;
    return missing_value;
  }
  pos_ = 1;
  return letter;
}
