#include "Options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 6> KOptionNames = {
    "-repeater", "-connectHost", "-connectPort", "-maxDepth", "-disableScreenSaver", "-desktop"};

bool IsOptionName(std::string_view arg) {
  return std::find(KOptionNames.begin(), KOptionNames.end(), arg) != KOptionNames.end();
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits only (no sign, no blank) within [low, high].
std::optional<unsigned> Number(std::string_view text, unsigned low, unsigned high) {
  if (!AllDigits(text) || text.size() > 9) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Host names and IPv4 or IPv6 addresses: the same characters the tool's
// repeater host setting allows. It goes into x11vnc's connect string,
// where "+" and "," have a meaning of their own, and must not look like an
// option.
bool IsHost(std::string_view text) {
  if (text.empty() || text.size() > 253 || text.front() == '-') {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
  });
}

bool IsDesktop(std::string_view text) {
  return text.size() >= 4 && text.size() <= 7 && text.substr(0, 3) == "ID:" &&
         AllDigits(text.substr(3));
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

TStandInOptions ParseOptions(const std::vector<std::string>& Arguments) {
  TStandInOptions options;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < Arguments.size(); ++i) {
    const std::string& name = Arguments[i];
    if (!IsOptionName(name)) {
      throw EOptions("unknown option " + Quoted(name));
    }
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      throw EOptions(name + " is given twice");
    }
    seen.push_back(name);
    if (name == "-repeater") {
      options.Repeater = true;
      continue;
    }
    if (name == "-disableScreenSaver") {
      options.DisableScreenSaver = true;
      continue;
    }
    // An option name where the value should stand means the value was left
    // out, not that the name is meant as a value.
    if (i + 1 >= Arguments.size() || IsOptionName(Arguments[i + 1])) {
      throw EOptions(name + " needs a value");
    }
    const std::string& value = Arguments[++i];
    if (name == "-connectHost") {
      if (!IsHost(value)) {
        throw EOptions("-connectHost " + Quoted(value) + " is not a host name or address");
      }
      options.Host = value;
    } else if (name == "-connectPort") {
      std::optional<unsigned> port = Number(value, 1, 65535);
      if (!port) {
        throw EOptions("-connectPort " + Quoted(value) + " is not a port from 1 to 65535");
      }
      options.Port = *port;
    } else if (name == "-maxDepth") {
      std::optional<unsigned> depth = Number(value, 1, 32);
      if (!depth) {
        throw EOptions("-maxDepth " + Quoted(value) + " is not a depth from 1 to 32");
      }
      options.MaxDepth = *depth;
    } else {
      if (!IsDesktop(value)) {
        throw EOptions("-desktop " + Quoted(value) + " is not ID: followed by 1 to 4 digits");
      }
      options.Desktop = value;
      options.Id = value.substr(3);
    }
  }
  for (std::string_view required : {"-repeater", "-connectHost", "-connectPort", "-desktop"}) {
    if (std::find(seen.begin(), seen.end(), required) == seen.end()) {
      throw EOptions(std::string(required) + " is missing");
    }
  }
  return options;
}
