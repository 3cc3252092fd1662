#pragma once
// What a C text declares, read from its tokens without a compiler: each
// name with the type it is written with, typedefs, the types a function
// takes and returns, and the macros with their bodies. It is enough to
// follow a project's IPv4 types through its names; a form it does not
// know is passed over, never guessed at.
#include <string>
#include <string_view>
#include <vector>

struct declaration {
  std::string name;
  std::string type;  // as written: "int", "in_addr_t", "struct ip"
  long line;
  size_t parameters = 0;  // of a function among returns: its commas and one
};

/// A name declared in a function's body or as a parameter of a function
/// defined at file scope: it means what it is declared as from its line to
/// the end of the body.
struct local_declaration {
  std::string name;
  std::string type;
  long line, end;
};

struct macro_definition {
  std::string name;
  std::string body;                // its text, comments left out
  std::vector<std::string> names;  // the identifiers of its body
  long line;
  bool function_like = false;  // NAME(...) with its parameters
};

/// An identifier where it stands: a view into the text read.
struct name_use {
  std::string_view name;
  long line;
};

struct declarations {
  std::vector<name_use> uses;         // every identifier outside comments and literals, directives too
  std::vector<declaration> names;     // variables, members, parameters
  std::vector<declaration> typedefs;  // name: the new type; type: what it stands for
  std::vector<declaration> returns;   // name: a function declared at file scope
  std::vector<declaration> takes;     // name: such a function; type: one of its parameters'
  std::vector<macro_definition> macros;
  std::vector<local_declaration> locals;  // these are among names too
  std::vector<declaration> members;       // type: the structure ("struct icmp"); among names too
  std::vector<declaration> fixed_family;  // a function whose body is one call with AF_INET: type, the callee
};

/// Whether a type is written with a word of C's own (int, unsigned, void):
/// never a project's or a system's typedef.
bool keyword_type(std::string_view type);

/// The declarations of a text whose comments may still be there and whose
/// literals and dead code quiet_text has taken out; its uses view the text.
declarations read_declarations(std::string_view text);
