#pragma once

// The root of the class tree. Everything a handler can be handed as its
// sender is a TObject, so handlers take a TObject& and never need to know
// the concrete class that raised the event.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // Runs just before the object is deleted, while every part of its most
  // derived class still exists. Deleting through TComponentDeleter (or by an
  // owner) calls it; a plain delete does not.
  virtual void BeforeDestruction() {}
};
