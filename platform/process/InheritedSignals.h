#pragma once

// The signals this program was started with ignored. An ignored signal
// survives execve, so whoever started the program may have asked for it:
// nohup ignores SIGHUP, a shell ignores SIGINT in a script's background
// job. TProcess has its children keep exactly those ignored; every other
// disposition the program set itself (its handlers, its own ignores) is
// reset to the default in a child.

#include <signal.h>

// Takes note of the signals that are ignored now. Call it first thing in
// main, before anything sets a handler or an ignore of its own; only the
// first call takes note, later ones change nothing.
void RecordInheritedSignals();

// The signals that were ignored at the first RecordInheritedSignals; empty
// before it.
sigset_t InheritedIgnoredSignals();
