#pragma once
// Which interface's numbers the ioctl and fcntl verdicts use: the reference
// interface's (the default), or this platform's own, which a host selects
// with its profile variable set to "linux" in the environment of the
// process (run_protocol.h).
#include <stdint.h>

namespace probes {
enum class profile { reference, linux_native };
profile active_profile();

/// The requests and commands Linux documents for applications.
bool known_linux_request(uint32_t code);
bool known_linux_command(int cmd);
}  // namespace probes
