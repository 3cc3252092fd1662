// addrsift-cpp: the C preprocessor stage of addrsift's pipeline on systems
// without /usr/ccs/lib/cpp; the work is done by the cpp layer that the
// built-in engine shares. With -Q it is instead the stage that -S puts
// before the first: what quiet_text leaves of the input.

#include <cstdio>
#include <string>

#include "cpp_layer.h"
#include "definitions.h"
#include "quiet_text.h"
#include "settings.h"
#include "whole_file.h"

namespace {
bool options_ok(int argc, char** argv, bool* quiet, bool* unexpanded) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') return false;
    for (const char* p = arg + 1; *p; ++p) {
      if (*p == 'Q')
        *quiet = true;
      else if (*p == 'U')
        *unexpanded = true;
      else if (*p != 'B' && *p != 'P')
        return false;
    }
  }
  return true;
}

int write_out(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  return fflush(stdout) == 0 ? 0 : 2;
}
}  // namespace

int main(int argc, char** argv) {
  bool quiet = false, unexpanded = false;
  if (!options_ok(argc, argv, &quiet, &unexpanded)) {
    fprintf(stderr, "usage: addrsift-cpp [-B] [-P] [-U] < input > output\n       addrsift-cpp -Q < input > output\n");
    return 2;
  }
  if (quiet) {
    std::string text;
    if (!read_all(0, &text)) {
      perror("addrsift-cpp");
      return 2;
    }
    return write_out(quiet_text(text));
  }
  // addrsift passes its settings on through the environment.
  if (const std::string wrong = wrong_setting({setting::definitions}); !wrong.empty()) {
    fprintf(stderr, "addrsift-cpp: %s.\n", wrong.c_str());
    return 2;
  }
  const auto definitions =
      unexpanded ? definitions_mode::unexpanded : static_cast<definitions_mode>(setting_value(setting::definitions));
  std::string text;
  if (!read_all(0, &text)) {
    perror("addrsift-cpp");
    return 2;
  }
  if (const std::string wrong = wrong_setting({setting::cpp_memory, setting::cpp_seconds, setting::cpp_output});
      !wrong.empty()) {
    fprintf(stderr, "addrsift-cpp: %s.  Terminating...\n", wrong.c_str());
    return 2;
  }
  std::string out, err;
  int status = 0;
  limit_hit hit = limit_hit::none;
  if (!cpp_layer::preprocess(text, definitions, &out, &status, &hit, &err)) {
    fprintf(stderr, "addrsift-cpp: %s%s", err.c_str(), err.ends_with('\n') ? "" : "\n");
    return 2;
  }
  // A run past a limit writes nothing; its status names the limit.
  if (hit != limit_hit::none) return row_of(hit)->exit_status;
  if (write_out(out) != 0) return 2;
  // cpp says 1 when it diagnosed the source (an open comment): the text is
  // still all there. Anything else (a signal) is its failure.
  return status == 1 ? 0 : status;
}
