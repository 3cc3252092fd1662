#pragma once
// -w: the line under a report that says where the call came from.
#include <stddef.h>

/// "    at OBJECT+0xOFFSET\n" for the call site (a return address) into out;
/// its length, or 0 when it does not fit. The launcher adds the function,
/// file and line where the object has them.
size_t describe_call_site(void* site, char* out, size_t room);
