#pragma once

// The command lines of the test repeater and the test viewer: "--name
// value" pairs, each name from a fixed list, at most once. Failures raise
// std::invalid_argument with a message that names the option.

#include <map>
#include <string>
#include <vector>

class TOptions {
 public:
  TOptions(int argc, char** argv, const std::vector<std::string>& Known);

  bool Has(const std::string& Name) const { return FValues.contains(Name); }
  // The value given, or Default.
  std::string Text(const std::string& Name, const std::string& Default) const;
  // The value as a whole number in [Min, Max], or Default when not given.
  long Number(const std::string& Name, long Default, long Min, long Max) const;

 private:
  std::map<std::string, std::string> FValues;
};
