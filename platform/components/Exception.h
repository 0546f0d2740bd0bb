#pragma once

#include <exception>
#include <string>

// The base of every failure the platform reports. The message is kept byte
// for byte: callers show it to the person as it is.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}

  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// "what: strerror (errno)", for failures that have no message of their own.
std::string PosixErrorMessage(const std::string& what, int error);
