#pragma once

// The run time's view of how the program was started.

#include <string>

// Main hands over the first element of its argument vector, unchanged.
void SetParamStr0(std::string path);

// The executable's path as it was started: argv[0] byte for byte, not made
// absolute and not resolved. Empty until SetParamStr0 has been called.
const std::string& ParamStr0();

// The path of the running executable as the system reports it
// (/proc/self/exe on Linux); empty when the system does not tell.
std::string RunningExecutablePath();
