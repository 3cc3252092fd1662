#pragma once
#include <string>

/// name as execvp finds it on PATH (or as it is, when it holds a '/'):
/// a regular file this process may execute; empty when it is nowhere.
std::string program_path(const std::string& name);
