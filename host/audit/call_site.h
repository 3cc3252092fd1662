#pragma once
// The call site of a watched call, for -w.

constexpr int call_site_stub_count = 128;

/// A stub for binding index that notes the call site and jumps to target;
/// target itself when no stub is left.
void* call_site_stub(int index, void* target);

/// The return address of this thread's latest watched call.
void* current_call_site();
