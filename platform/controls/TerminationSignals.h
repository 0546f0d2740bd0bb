#pragma once

// SIGTERM, SIGINT and SIGHUP (a session's logout, Ctrl+C in a terminal,
// kill) end the program the way the window manager's close of its main form
// does: the form closes, the event loop ends, Run returns and the end of the
// program frees the forms, OnDestroy first. So a tool ended by a signal
// stops what its OnDestroy stops, and main returns as after any close.
//
// The signal handler only writes one byte to a pipe: no Qt call, no
// allocation, errno kept. The application watches the pipe's read end in its
// event loop (from Initialize on) and closes the main form there. A signal
// that comes before the event loop runs waits in the pipe and closes the
// main form as soon as the loop starts; one that comes while the program is
// already closing, or after the loop has ended, changes nothing.

// Makes the pipe (once) and sets the handler on each of the three signals.
// Call it first thing in main, before Initialize; a later call sets the
// handlers again where something else has changed them. A signal that is
// ignored when it is called (a disposition inherited from nohup, or from a
// shell that starts a background job) stays ignored: whoever started the
// program asked for that. A signal it handles is taken out of the calling
// thread's mask (a program may be started with them blocked); one of them
// already pending is handled at once. Raises Exception ("Cannot watch for termination
// signals: strerror (errno)") when the pipe or a handler cannot be set up.
void CloseMainFormOnTerminationSignals();

// The pipe's read end (non-blocking, close-on-exec); -1 before
// CloseMainFormOnTerminationSignals.
int TerminationSignalDescriptor();

// Reads every byte waiting in the pipe; true when there was at least one,
// that is when a signal came since the last call.
bool TakeTerminationSignals();
