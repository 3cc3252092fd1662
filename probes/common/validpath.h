#pragma once
// The prohibited-path test and its two tables, exported by the library.
#include <stddef.h>

extern "C" {
typedef struct invalid_path {
  const char* prefix;  // an absolute path prefix; null ends the table
  size_t length;       // how many characters are compared
} invalid_path_t;

extern const invalid_path_t invalid_open_paths[];
extern const invalid_path_t invalid_exec_paths[];

/// 1 when path is acceptable, 0 when it lies under a row of table.
int isvalidpath(const char* path, const invalid_path_t* table);
}
