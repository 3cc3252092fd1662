#pragma once
// ADDRSIFT_DEFINITIONS: what a #define line leaves in the searched text.
// By default ("expand") the preprocessor acts on it and leaves an empty
// line, so a definition is seen only through its macro's expansions; with
// "text" it still acts, and its lines also keep their own text, so that a
// definition in a header is searched although nothing there uses it.
#include <string>

enum class definitions_mode { expand, text };

/// The environment's setting; false, with value set to what it holds, when
/// it is neither of the two.
bool definitions_from_environment(definitions_mode* mode, std::string* value);
