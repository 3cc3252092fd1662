#pragma once
// POSIX getopt rules over one option string, without global state or messages.

class option_parser {
 public:
  option_parser(int argc, char** argv, const char* options) : argc_(argc), argv_(argv), options_(options) {}

  static constexpr int done = -1;
  static constexpr int bad_letter = '?';
  static constexpr int missing_value = ':';

  /// The next option letter, bad_letter or missing_value (letter in optopt()),
  /// or done at the first argument that is not an option.
  int next();
  const char* value() const { return value_; }
  /// True when the last value was attached to its letter (-fsrc).
  bool value_attached() const { return attached_; }
  char optopt() const { return optopt_; }
  int index() const { return index_; }
  /// Hands the last value back, so that it is read again as an option.
  void hand_back() { --index_; }

 private:
  int argc_;
  char** argv_;
  const char* options_;
  int index_ = 1;
  int pos_ = 1;  // within argv_[index_]
  const char* value_ = nullptr;
  bool attached_ = false;
  char optopt_ = 0;
};
