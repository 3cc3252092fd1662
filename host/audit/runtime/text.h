#pragma once
// The audit object's vsnprintf, snprintf, gettext and strerror.
#include <stdint.h>

/// strerror's texts from the application's libc (its strerrordesc_np),
/// once it is ready.
void use_error_descriptions(uintptr_t strerrordesc_np);
