#pragma once

// Conversions from the values the form reader hands to property setters.
// Internal to the controls module.

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "Exception.h"
#include "TypInfo.h"

// The value as an int; a stored number outside int's range is refused.
inline int IntValue(const TPropValue& Value) {
  if (Value.Integer < INT_MIN || Value.Integer > INT_MAX) {
    throw Exception("Value " + std::to_string(Value.Integer) + " is out of range");
  }
  return static_cast<int>(Value.Integer);
}

// The enumeration value named by Value.Text among Names; an unknown
// identifier is refused.
template <class E>
E EnumValue(const TPropValue& Value, std::initializer_list<std::pair<const char*, E>> Names) {
  for (const auto& [name, item] : Names) {
    if (SameText(Value.Text, name)) {
      return item;
    }
  }
  throw Exception("Unknown value \"" + Value.Text + "\"");
}

// A 32-bit little-endian length followed by that many bytes, as pictures and
// icons store their data; returns the bytes.
std::string LengthPrefixedData(const std::string& Data, std::size_t Offset);
