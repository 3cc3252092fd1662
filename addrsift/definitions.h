#pragma once
// ADDRSIFT_DEFINITIONS: what a #define line leaves in the searched text.
// By default ("expand") the preprocessor acts on it and leaves an empty
// line, so a definition is seen only through its macro's expansions; with
// "text" it still acts, and its lines also keep their own text, so that a
// definition in a header is searched although nothing there uses it.

/// expand and text in the order of the setting's words (settings.cc).
/// unexpanded is -S's: definitions kept as text as with text, but not
/// acted on, so that no macro of the file is expanded and a line is
/// searched as it is written (a name defined in the file stays a name, and
/// a number comes only from the line itself); addrsift-cpp takes it as -U.
enum class definitions_mode { expand, text, unexpanded };
