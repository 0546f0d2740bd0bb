/*
 * Splits a command line into arguments at spaces, line feeds and backspaces. A single or double
 * quote met outside quotes keeps every following character, separators included, as text until the
 * same quote comes again.
 */
#include "CommandLine.h"

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\n' || c == '\b';
}
bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// Strips one pair of matching outer quotes and drops an argument left empty: 'a b' becomes a b,
// and '' gives no argument.
void AddArgument(std::vector<std::string>& arguments, std::string argument) {
  if (argument.size() >= 2 && IsQuote(argument.front()) && argument.back() == argument.front()) {
    argument = argument.substr(1, argument.size() - 2);
  }
  if (!argument.empty()) {
    arguments.push_back(std::move(argument));
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view CommandLine) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  char quote = 0;
  for (char c : CommandLine) {
    // Quotes stay in the text: ab"c d" is one argument and stays unchanged, since it does not both
    // start and end with a quote.
    if (quote != 0) {
      current.push_back(c);
      if (c == quote) {
        quote = 0;
      }
    } else if (IsSeparator(c)) {
      if (inArgument) {
        AddArgument(arguments, std::move(current));
        current.clear();
        inArgument = false;
      }
    } else {
      current.push_back(c);
      inArgument = true;
      if (IsQuote(c)) {
        quote = c;
      }
    }
  }
  // An unclosed quote runs to the end and still yields an argument: 'a b stays 'a b.
  if (inArgument) {
    AddArgument(arguments, std::move(current));
  }
  return arguments;
}
