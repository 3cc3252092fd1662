#pragma once
// -w: the launcher names the function, source file and line of a call site
// from the calling object's symbol table and DWARF line table (libdw), so
// that nothing large is ever loaded into the watched program.
#include <string>

/// "    at FUNCTION (FILE:LINE) in OBJECT+0xOFFSET" for a line
/// "    at OBJECT+0xOFFSET", with as much as the object has; any other line
/// as it is.
std::string symbolized(const std::string& line);
