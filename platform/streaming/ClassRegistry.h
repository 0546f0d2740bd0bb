#pragma once

// The program-wide class registry: class name to published type information.
// The form reader creates each component of a stored description through
// the Create of the class registered under the stream's class name.

#include <string_view>

#include "TypInfo.h"

// Registers info under info.Name; registering the same TClassInfo again is a
// no-op, another class under a taken name raises Exception.
void RegisterClass(const TClassInfo& info);

// The class registered under name (ASCII case ignored), or nullptr.
const TClassInfo* FindClass(std::string_view name);
