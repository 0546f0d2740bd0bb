/*
 * Parses argv into name/value pairs held in a map, refusing names outside Known, a name with no
 * value after it and a name given twice. Text and Number then look a name up and return Default
 * when it was not given; Number also checks that the text is a whole number within its bounds.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

TOptions::TOptions(int argc, char** argv, const std::vector<std::string>& Known) {
  // argv[0] is skipped, and each pass takes a name and its value. For "--a 1 --b", argc is 4, so
  // at i = 3 the check below finds 4 >= 4 and reports that --b needs a value.
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (std::find(Known.begin(), Known.end(), name) == Known.end()) {
      throw std::invalid_argument("unknown option " + name);
    }
    if (i + 1 >= argc) {
      throw std::invalid_argument("option " + name + " needs a value");
    }
    // emplace leaves an existing entry alone and returns false, which is how a repeat is caught.
    if (!FValues.emplace(name, argv[i + 1]).second) {
      throw std::invalid_argument("option " + name + " given twice");
    }
  }
}

std::string TOptions::Text(const std::string& Name, const std::string& Default) const {
  const auto found = FValues.find(Name);
  return found == FValues.end() ? Default : found->second;
}

long TOptions::Number(const std::string& Name, long Default, long Min, long Max) const {
  const auto found = FValues.find(Name);
  if (found == FValues.end()) {
    return Default;
  }
  const std::string& text = found->second;
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "12x". An empty text or one too large for a long
  // sets error. For example, "--max-seconds 0" with Min 1 is refused here.
  if (error != std::errc() || end != text.data() + text.size() || value < Min || value > Max) {
    throw std::invalid_argument("option " + Name + " must be a number from " + std::to_string(Min) +
                                " to " + std::to_string(Max) + ", not \"" + text + "\"");
  }
  return value;
}
