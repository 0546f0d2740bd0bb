/*
 * Formats a failure with the system's text and number for an errno value.
 */
#include "Exception.h"

#include <cstring>

std::string PosixErrorMessage(const std::string& what, int error) {
  return what + ": " + std::strerror(error) + " (" + std::to_string(error) + ")";
}
