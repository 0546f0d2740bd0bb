/*
 * Keeps each component in its owner's list for its whole life. The constructor joins the owner's
 * list through Insert. The destructor frees every owned component before leaving that list through
 * Remove. As a result, an owner's DestroyComponents loop shrinks the list as each child goes.
 */
#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) {
    AOwner->Insert(this);
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner != nullptr) {
    FOwner->Remove(this);
  }
}

TComponent* TComponent::Components(int index) const {
  // A negative index wraps to a huge size_t, so at() throws std::out_of_range for it, as for any
  // index past the end.
  return FComponents.at(static_cast<std::size_t>(index));
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) {
    return nullptr;
  }
  for (TComponent* component : FComponents) {
    if (SameText(component->Name(), name)) {
      return component;
    }
  }
  return nullptr;
}

void TComponent::DestroyComponents() {
  // Each deletion takes the component out of FComponents, so always take the
  // current last one: an owned component's destructor may free others.
  while (!FComponents.empty()) {
    TComponentDeleter()(FComponents.back());
  }
}

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo info{"TComponent", nullptr, {}, {}, {}, {}};
  return info;
}

void TComponent::SetParentComponent(TComponent* /*Value*/) {}

void TComponent::Insert(TComponent* component) {
  component->FOwner = this;
  FComponents.push_back(component);
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it != FComponents.end()) {
    FComponents.erase(it);
  }
  component->FOwner = nullptr;
}
