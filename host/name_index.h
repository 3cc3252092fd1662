#pragma once
// The names of the functions the host binds, hashed: every binding of every
// watched object passes through la_symbind, and nearly all are of functions
// nobody watches, which one hash and one comparison turn away.

/// Notes name (kept, not copied) with value; a name noted twice keeps its
/// first value.
void index_name(const char* name, int value);

/// The value of name, or -1.
int indexed_value(const char* name);
