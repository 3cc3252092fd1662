#pragma once
// The host's stream, its lock and the services the plug-ins call.

/// Sets up the stream and the target the launcher chose for the run.
void output_open();

#include <stdint.h>

/// The application's libc's functions the host uses, by their addresses.
struct application_libc_functions {
  uintptr_t errno_location = 0;
  uintptr_t register_atfork = 0;
};

/// Once the application's libc is ready: the application's errno, and fork
/// handlers that keep a child from inheriting a held lock.
void output_use_application_libc(const application_libc_functions& libc);

/// Sets the precision of strings in trace lines.
void output_set_string_size(int size);
