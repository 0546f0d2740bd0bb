#pragma once

// Splitting a command line into the child's argument vector.

#include <string>
#include <string_view>
#include <vector>

// Arguments are separated by runs of blanks, line feeds and backspaces (byte
// 8) that stand outside quotes; tab and carriage return are ordinary bytes.
// A double or single quote opens a stretch that only the same quote closes;
// separators inside it belong to the argument and the other quote is an
// ordinary byte. An argument of two or more bytes whose first and last bytes
// are the same quote loses those two bytes; no other quote is removed.
// Arguments that end up empty are dropped.
std::vector<std::string> SplitCommandLine(std::string_view CommandLine);
