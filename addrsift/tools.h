#pragma once
// Every outside command addrsift starts, in one place so a port changes one file.
#include <string>

namespace tools {
extern const char* const sed;
extern const char* const find;
extern const char* const egrep;
extern const char* const diff;
extern const char* const cp;
extern const char* const rm;
extern const char* const mkdir;
extern const char* const file;        // found on PATH
extern const char* const system_cpp;  // used when present, with -BP
extern const char* const own_cpp;     // our stand-in, beside the executable

/// The preprocessor to run with -BP, or empty when neither exists.
const std::string& preprocessor();
/// Our stand-in preprocessor, beside the executable (empty when unknown).
std::string own_cpp_path();
/// The folder of the pattern set -S chooses, installed beside the
/// executable's (share/portkit/patterns/sharp).
std::string recommended_patterns();
/// True when sed and a preprocessor are both present.
bool present();
/// The program our stand-in preprocessor runs, searched on PATH.
inline constexpr const char* system_cc_cpp = "cpp";
/// False when the preprocessor is our stand-in and cannot find its cpp.
bool preprocessor_runnable();
}  // namespace tools
