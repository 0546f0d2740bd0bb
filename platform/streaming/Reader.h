#pragma once

// Reads a binary component stream ("TPF0") into an existing root component.

#include <cstddef>
#include <string>
#include <string_view>

#include "Component.h"
#include "Exception.h"

// A malformed stream, or one that does not fit the classes it names. The
// message says what was wrong and at which byte offset of the stream.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// Reads Data into Root, whose class name must match the stream's root class.
// Creates each listed component through the class registry, owned by Root and
// placed in its enclosing component, sets its stored properties, stores it in
// Root's published field of the same name, binds events to Root's published
// methods by name, resolves component references once all components exist,
// then calls Loaded on every component read (Root last). It does not run
// OnCreate: that is the caller's next step.
// On failure it raises EReadError and frees every component it created.
void ReadComponentFromBinaryStream(std::string_view Data, TComponent& Root);
