#pragma once

#include <string>
#include <string_view>

// The folder part of a path: everything up to and including its last
// separator, where the slash, the colon and the backslash all count as
// separators. Empty when the path holds none.
std::string FolderOf(std::string_view path);

// The folder of the running executable, from the path it was started as.
// A path with no separator means the program was found through PATH, and
// reading it as relative to the current directory would run whatever
// ./vnc/OSXvnc-server happens to lie there; the folder then comes from the
// executable the system reports instead. Every other path is used as text:
// not made absolute, not resolved, however long it is.
std::string ExecutableFolder(std::string_view startedAs);
