#pragma once
// -w: the launcher names the function, source file and line of a call site
// from the calling object's symbol table and DWARF line table (libdw), so
// that nothing large is ever loaded into the watched program.
#include <cstdint>
#include <string>

/// What an object's symbols and line table say of a call site.
struct source_place {
  std::string function;  // empty when unknown
  std::string file;      // the source file as the object names it, with its directory
  int line = 0;          // 0 when unknown
};

/// The place of the call that returns to offset in object.
source_place place_of(const std::string& object, uint64_t offset);

/// "    at FUNCTION (FILE:LINE) in OBJECT+0xOFFSET" for a line
/// "    at OBJECT+0xOFFSET", with as much as the object has; any other line
/// as it is.
std::string symbolized(const std::string& line);
