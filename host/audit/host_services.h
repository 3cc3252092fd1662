#pragma once
// The host's side of the plug-ins' interface in a process: the report and
// trace lines (line_routing, trace_lock), the type printer, the string
// size and the application's errno, set up when the audit library starts.
#include <stdint.h>

#include "run_settings.h"

/// Sets up the lines' routes and the string size as the launcher chose them.
void start_host_services(const run_settings& given);

/// The application's libc's functions the host uses, by their addresses.
struct application_libc_functions {
  uintptr_t errno_location = 0;
  uintptr_t register_atfork = 0;
  uintptr_t error_description = 0;  // strerrordesc_np
};

/// Once the application's libc is ready: the application's errno, its
/// error texts, and fork handlers that keep a child from inheriting a held
/// lock.
void use_application_libc(const application_libc_functions& libc);
