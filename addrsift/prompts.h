#pragma once
// Prompts for missing paths and the yes/no questions. Everything is written
// to standard error; answers come from standard input.
#include <string>

#include "run_end.h"

class option_parser;

/// Cuts an answer at its first inner blank, after leading blanks.
int rm_spaces(std::string& text);

/// Takes an option's value; false, ending the run, for a repeated option.
bool getflag(char letter, const char* value, int count, std::string& field, option_parser& parser, run_end* end);

int get_valid_directory(char letter, int success, std::string& field, const char* enter, const char* prompt);
int get_fn(bool again, char letter, std::string& field, const char* prompt);
int get_valid_file(char letter, std::string& field, const char* prompt);

/// The -f prompt; returns 0 when no search target is given.
int get_search_target(std::string& field);

/// True for yes; false for no (the run ends with status 0) and for the end
/// of input (status 1).
bool ck_restart_create(const char* question, run_end* end);

/// Asks whether to resume the check of root; the end of input means yes.
bool ask_resume(const std::string& root);
