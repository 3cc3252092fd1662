#pragma once
// A trace line is written piece by piece between abilock and abiunlock,
// into the stream the plug-ins know (__abi_outfile), which collects it
// here. One thread at a time holds the lock, with every signal blocked, so
// no handler can enter a trace on that thread and no thread can be stopped
// holding it. The stream's fprintf, fputs and fputc are the ones callecho
// finds in the audit namespace.

/// Whether traces are written (-T): only then do the fork handlers take the
/// lock and block signals around a fork.
void use_trace_lock(bool tracing);

/// Fork handlers, run by the application's fork through its libc's
/// register_atfork: a child must not inherit the lock held.
void trace_lock_before_fork();
void trace_lock_after_fork_in_parent();
void trace_lock_after_fork_in_child();
