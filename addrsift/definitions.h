#pragma once
// ADDRSIFT_DEFINITIONS: what a #define line leaves in the searched text.
// By default ("expand") the preprocessor acts on it and leaves an empty
// line, so a definition is seen only through its macro's expansions; with
// "text" it still acts, and its lines also keep their own text, so that a
// definition in a header is searched although nothing there uses it.

/// In the order of the setting's words (settings.cc).
enum class definitions_mode { expand, text };
