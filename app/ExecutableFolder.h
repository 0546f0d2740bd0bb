#pragma once

#include <string>
#include <string_view>

// The folder part of a path: everything up to and including its last
// separator, where the slash, the colon and the backslash all count as
// separators. Empty when the path holds none.
std::string FolderOf(std::string_view path);

// The folder of the running executable, from the path it was started as.
//
// A path with no slash means the program was found through PATH: the name
// alone says nothing about where it lies, and reading it as relative to the
// current directory would run whatever ./vnc/OSXvnc-server (or, for a name
// such as "zu:dido", zu:./vnc/OSXvnc-server) happens to lie there. The
// folder is then that of runningExecutable, the executable's path as the
// system reports it: up to and including its last slash only, since that
// path is the system's own and a colon or a backslash in it is part of a
// name. Empty when runningExecutable is empty.
//
// Every path with a slash is used as text, by FolderOf: not made absolute,
// not resolved, however long it is.
std::string ExecutableFolder(std::string_view startedAs, std::string_view runningExecutable);

// As above, with the running executable's path read from the system
// (RunningExecutablePath) when a start through PATH needs it.
std::string ExecutableFolder(std::string_view startedAs);
