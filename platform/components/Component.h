#pragma once

// The component base: ownership and names.
//
// A component created with an owner is registered in the owner's list and is
// destroyed by it: destroying a component destroys every component it owns,
// the last created first, and takes it out of its own owner's list. A
// component destroyed directly leaves its owner's list, so an owner never
// frees a component twice.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Object.h"
#include "TypInfo.h"

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }

  const std::string& Name() const { return FName; }
  void SetName(std::string value) { FName = std::move(value); }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  // The owned component of that name (ASCII case ignored), or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  // Destroys every owned component, the last first, each through
  // BeforeDestruction and delete.
  void DestroyComponents();

  // The published type information of the object's class.
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  const std::string& ClassName() const { return ClassInfo().Name; }

  // The form reader places each component in the component that encloses it
  // in the stream. The base ignores it: a non-visual component has no parent.
  virtual void SetParentComponent(TComponent* Value);
  // Called on every component once the whole description has been read and
  // every reference resolved, before the root's OnCreate runs.
  virtual void Loaded() {}

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

// Frees a component the way an owner does: BeforeDestruction, then delete.
struct TComponentDeleter {
  void operator()(TComponent* component) const {
    if (component != nullptr) {
      component->BeforeDestruction();
      delete component;
    }
  }
};

template <class T>
using TComponentPtr = std::unique_ptr<T, TComponentDeleter>;
