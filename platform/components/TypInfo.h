#pragma once

// Published type information: what a component class lets the form reader
// reach by name. Each class that can be read from a stored form description
// describes itself with a TClassInfo: how to create it, its stored
// properties, and (for a form) its published fields and methods.

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Exception.h"

class TComponent;
class TObject;

// The kinds of value a stored property takes.
enum class TPropKind {
  Integer,      // any of the stream's integer kinds
  Boolean,      // false / true
  String,       // short or long string
  Enumeration,  // an identifier naming one value (alTop, taCenter, ...)
  Set,          // a set of identifiers
  Strings,      // a list of strings (Lines.Strings)
  Binary,       // binary data (Icon.Data, Picture.Data)
  Component,    // a reference to another component by name, resolved after reading
  Method,       // an event, bound to the root's published method of the stored name
};

const char* PropKindName(TPropKind kind);

// One value as the reader hands it to a property's setter. Only the member
// that belongs to Kind is meaningful.
struct TPropValue {
  TPropKind Kind = TPropKind::Integer;
  std::int64_t Integer = 0;
  bool Boolean = false;
  std::string Text;                 // String, Enumeration, Binary
  std::vector<std::string> Items;   // Strings (the lines), Set (the members)
  TComponent* Component = nullptr;  // Component (the resolved reference)
  std::any Method;                  // Method: a TNotifyEvent, TKeyPressEvent, ...
};

struct TPropInfo {
  std::string Name;  // as the stream names it: "Left", "Lines.Strings", "Picture.Data"
  TPropKind Kind;
  // Applies Value; throws Exception when the value is not acceptable
  // (an unknown enumeration identifier, a method of the wrong event type).
  std::function<void(TComponent& Instance, const TPropValue& Value)> Set;
};

struct TFieldInfo {
  std::string Name;
  // Stores Value in the field; throws Exception when Value is of another class.
  std::function<void(TComponent& Instance, TComponent& Value)> Set;
};

struct TMethodInfo {
  std::string Name;
  // The method bound to Instance, as a std::any that holds its event type.
  std::function<std::any(TComponent& Instance)> Bind;
};

struct TClassInfo {
  std::string Name;
  const TClassInfo* Parent = nullptr;
  // Creates an instance owned by Owner. Empty for a class that is never
  // created by name (a form is created by the application, then read into).
  std::function<TComponent*(TComponent* Owner)> Create;
  std::vector<TPropInfo> Properties;
  std::vector<TFieldInfo> Fields;
  std::vector<TMethodInfo> Methods;

  // Each looks in this class first, then in its parents; names compare
  // without regard to ASCII case, as the form language does.
  const TPropInfo* FindProperty(std::string_view name) const;
  const TFieldInfo* FindField(std::string_view name) const;
  const TMethodInfo* FindMethod(std::string_view name) const;
  bool InheritsFrom(const TClassInfo& other) const;
};

bool SameText(std::string_view a, std::string_view b);

// Helpers that keep the tables short and type-safe.

// A property of class C whose setter receives the C instance and the value.
template <class C, class F>
TPropInfo Property(std::string name, TPropKind kind, F setter) {
  return {std::move(name), kind, [setter](TComponent& instance, const TPropValue& value) {
            setter(static_cast<C&>(instance), value);
          }};
}

// A published field of class C holding a T*.
template <class C, class T>
TFieldInfo PublishedField(std::string name, T* C::*field) {
  return {name, [field, name](TComponent& instance, TComponent& value) {
            T* typed = dynamic_cast<T*>(&value);
            if (typed == nullptr) {
              throw Exception("Field \"" + name + "\" cannot hold this component's class");
            }
            static_cast<C&>(instance).*field = typed;
          }};
}

// A published method of class C, bound as the event type Event.
template <class Event, class C, class... Args>
TMethodInfo PublishedMethod(std::string name, void (C::*method)(Args...)) {
  return {std::move(name), [method](TComponent& instance) {
            C* self = &static_cast<C&>(instance);
            return std::any(Event(
                [self, method](Args... args) { (self->*method)(std::forward<Args>(args)...); }));
          }};
}

// The event a Method value holds, or an Exception naming the property when
// the handler is of another event type.
template <class Event>
Event MethodAs(const TPropValue& value, const std::string& property) {
  if (const Event* event = std::any_cast<Event>(&value.Method)) {
    return *event;
  }
  throw Exception("Handler bound to \"" + property + "\" has the wrong event type");
}
