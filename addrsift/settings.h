#pragma once
// What the environment may set for a run, in one table: each setting's
// name, range or words, and default. A number is written in digits and
// nothing else; a word is one of its setting's words.
#include <initializer_list>
#include <string>

enum class setting { jobs, engine, cpp_memory, cpp_seconds, cpp_output, definitions };

/// The most jobs a run takes: each job of the commands holds four
/// temporary files and up to three commands.
inline constexpr int max_jobs = 128;

/// The scan engines, in the order of ADDRSIFT_ENGINE's words.
enum class scan_engine { builtin, commands };

/// What the first of the settings that holds anything it may not says,
/// without its full stop ("ADDRSIFT_JOBS must be ..., not \"x\""); empty
/// when each is unset or right. With no list, every setting, in the
/// table's order.
std::string wrong_setting(std::initializer_list<setting> which = {});

/// A setting's value, or its default when it is unset or wrong: a number,
/// or for a setting of words the position of its word.
unsigned long long setting_value(setting which);

/// How many files are worked on at once: ADDRSIFT_JOBS, or the number of
/// online processors, at most max_jobs.
int job_count();
