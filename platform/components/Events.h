#pragma once

#include <functional>

#include "Object.h"

// A handler bound to its receiving object; empty means unbound. A handler's
// exception passes through the raising call unchanged.
using TNotifyEvent = std::function<void(TObject& Sender)>;

// Key is the typed character as one byte; setting it to 0 drops the key.
using TKeyPressEvent = std::function<void(TObject& Sender, char& Key)>;
