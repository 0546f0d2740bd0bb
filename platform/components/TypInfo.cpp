/*
 * Implements name lookup over published type information. SameText compares names byte by byte,
 * ignoring ASCII case. FindIn walks one table of a class and then of each parent, so a subclass's
 * entry hides a parent's entry of the same name.
 */
#include "TypInfo.h"

#include <cctype>

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values, which
    // it does not accept.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

const char* PropKindName(TPropKind kind) {
  switch (kind) {
    case TPropKind::Integer:
      return "integer";
    case TPropKind::Boolean:
      return "boolean";
    case TPropKind::String:
      return "string";
    case TPropKind::Enumeration:
      return "enumeration";
    case TPropKind::Set:
      return "set";
    case TPropKind::Strings:
      return "list of strings";
    case TPropKind::Binary:
      return "binary data";
    case TPropKind::Component:
      return "component reference";
    case TPropKind::Method:
      return "method";
  }
  // Reached only for a value outside the enumerators, as one made by a cast.
  return "unknown";
}

namespace {
template <class Entry>
const Entry* FindIn(const TClassInfo* info, std::vector<Entry> TClassInfo::*table,
                    std::string_view name) {
  for (; info != nullptr; info = info->Parent) {
    for (const Entry& entry : info->*table) {
      if (SameText(entry.Name, name)) {
        return &entry;
      }
    }
  }
  return nullptr;
}
}  // namespace

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  return FindIn(this, &TClassInfo::Properties, name);
}

const TFieldInfo* TClassInfo::FindField(std::string_view name) const {
  return FindIn(this, &TClassInfo::Fields, name);
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  return FindIn(this, &TClassInfo::Methods, name);
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // Compares by address, so a copy of a TClassInfo never matches, and every class counts as
  // inheriting from itself.
  for (const TClassInfo* info = this; info != nullptr; info = info->Parent) {
    if (info == &other) {
      return true;
    }
  }
  return false;
}
