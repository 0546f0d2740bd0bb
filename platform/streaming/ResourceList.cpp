/*
 * Keeps resource entries in a vector in the order they were added; Add joins each entry's pieces
 * into one value, and both Find overloads scan from the front, so the earliest match wins.
 */
#include "ResourceList.h"

#include "TypInfo.h"

void TLResourceList::Add(std::string_view Name, std::string_view ValueType,
                         std::initializer_list<std::string_view> Values) {
  TLResource resource{std::string(Name), std::string(ValueType), {}};
  // Summing the piece sizes first lets one reserve cover the join; pieces "ab" and "cde" reserve
  // 5.
  std::size_t size = 0;
  for (std::string_view piece : Values) {
    size += piece.size();
  }
  resource.Value.reserve(size);
  for (std::string_view piece : Values) {
    resource.Value.append(piece);
  }
  FList.push_back(std::move(resource));
}

const TLResource* TLResourceList::Find(std::string_view Name) const {
  for (const TLResource& resource : FList) {
    if (SameText(resource.Name, Name)) {
      // Points into FList, which a later Add may reallocate.
      return &resource;
    }
  }
  return nullptr;
}

const TLResource* TLResourceList::Find(std::string_view Name, std::string_view ValueType) const {
  for (const TLResource& resource : FList) {
    if (SameText(resource.Name, Name) && SameText(resource.ValueType, ValueType)) {
      return &resource;
    }
  }
  return nullptr;
}

int TLResourceList::Count() const {
  return static_cast<int>(FList.size());
}

TLResourceList& LazarusResources() {
  static TLResourceList list;
  return list;
}
