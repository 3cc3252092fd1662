#pragma once
// What a reader is told about a rule, in the words of every format: made
// from the rule's advice and reason, or from its pattern when it is one of
// the user's own, so that no rule is ever without a description.
#include <string>

#include "rules.h"

struct rule_help {
  std::string name;      // a PascalCase friendly name, never equal to the id
  std::string summary;   // one sentence: the id and what is wrong
  std::string advice;    // what to do instead, and why
  std::string text;      // the advice and how the line was found, plain
  std::string markdown;  // the same as Markdown, every piece escaped
};

rule_help describe(const rule& r);

/// The id and help of a hit that no pattern of the base matches any more.
extern const char* const unmatched_rule_id;
rule_help describe_unmatched();

/// Text that Markdown shows as written: its markup characters escaped.
std::string markdown_text(const std::string& text);

/// A Markdown code span that holds text exactly, whatever backquotes it has.
std::string markdown_code(const std::string& text);
