#include "ClassRegistry.h"

#include <cctype>
#include <map>
#include <string>

namespace {

std::string Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

// Created on first use, so that a unit's static initialiser may register
// its classes whatever the order of initialisation.
std::map<std::string, const TClassInfo*>& Registry() {
  static std::map<std::string, const TClassInfo*> registry;
  return registry;
}

}  // namespace

void RegisterClass(const TClassInfo& info) {
  auto [it, inserted] = Registry().emplace(Key(info.Name), &info);
  if (!inserted && it->second != &info) {
    throw Exception("A class named \"" + info.Name + "\" is already registered");
  }
}

const TClassInfo* FindClass(std::string_view name) {
  auto it = Registry().find(Key(name));
  return it == Registry().end() ? nullptr : it->second;
}
