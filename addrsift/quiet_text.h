#pragma once
// What -S leaves unsearched, because it is no porting work: the lines of
// dead conditional blocks (#if 0, and what follows #else or #elif in an
// #if 1); the words of string and character literals (on every line a
// backslash joins to theirs), since a name in a message is no code
// (conversions such as "%u" and escapes stay, so that an address written
// in a literal, or a dotted format, is still found);
// and the word sockaddr of a struct sockaddr held by value beside an IPv6
// member of the same structure or union, which holds any family; and the
// text of a directive's comments, which the next stage would take for the
// directive's word ("#ifdef X /* don't build if */"). Both
// engines filter a file's text through this before anything else: the
// commands through addrsift-cpp -Q.
#include <string>
#include <string_view>

/// The text with those parts taken out; every line end stays where it was,
/// so that each line keeps its number.
std::string quiet_text(std::string_view text);
