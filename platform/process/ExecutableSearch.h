#pragma once

// Finding the program that a command line names.

#include <optional>
#include <string>

// Name itself when a file of that name exists (a relative name counts from
// the current working directory); otherwise the first Dir + "/" + Name that
// exists, for the colon-separated directories of SearchPath in their order.
// Only existence is tested: whether the file can be run is the child's
// business. Empty when nothing is found.
std::optional<std::string> FindExecutable(const std::string& Name, const char* SearchPath);
