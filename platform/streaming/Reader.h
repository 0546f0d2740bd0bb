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
//
// The stream's value kinds meet the property kinds as follows: the integer
// kinds an Integer, false/true a Boolean, the string kinds (short, long,
// UTF-8, wide) a String, an identifier an Enumeration, a Component or a
// Method, nil a Component (no component), a list of strings Strings, binary
// data Binary, a set Set. Anything else is a value of the wrong kind. A
// Component value is looked up (ASCII case ignored) among Root's owned
// components and Root's own name once the whole stream is read; a Method
// value is Root's published method of that name, bound to Root. A component
// whose name Root has no published field for is read all the same.
//
// On failure it raises EReadError and frees every component it created,
// and Root keeps its former name. Properties already set stay set, and
// Root's published fields may still point at freed components: a root whose
// read failed is only fit to be destroyed.
void ReadComponentFromBinaryStream(std::string_view Data, TComponent& Root);
