#pragma once

// The program-wide resource list. A unit adds its entries while the program
// is initialised (before main runs); the application finds a form's stored
// description by the form class's name.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct TLResource {
  std::string Name;
  std::string ValueType;
  std::string Value;
};

class TLResourceList {
 public:
  // Adds one entry whose value is the pieces joined end to end, in order.
  void Add(std::string_view Name, std::string_view ValueType,
           std::initializer_list<std::string_view> Values);
  // The entry of that name (ASCII case ignored), or nullptr; the first added
  // wins when a name was added twice.
  const TLResource* Find(std::string_view Name) const;
  // The first entry of that name and that type (both ASCII case ignored).
  const TLResource* Find(std::string_view Name, std::string_view ValueType) const;
  int Count() const;

 private:
  std::vector<TLResource> FList;
};

// The one list of the program. It is created on first use, so a unit's
// static initialiser may add to it whatever the order in which translation
// units are initialised.
TLResourceList& LazarusResources();
