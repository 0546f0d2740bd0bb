#pragma once

// The one road from Qt into a handler of the layer.
//
// Every signal or event override that ends in a handler (click, key press,
// change, timer tick, ...) calls it through DispatchEvent. An exception that
// leaves the handler never crosses Qt's event loop: it is handed to
// Application->HandleException and the loop goes on. While a dispatched
// handler runs (and while its exception is being shown) HandlerRunning() is
// true; the timer uses that to never tick inside another handler.

#include <functional>

// Runs Handler. Returns true when it ran to its end, false when it raised
// (the exception has then been handled).
bool DispatchEvent(const std::function<void()>& Handler);

// True while any dispatched handler, or the handling of its exception, runs.
bool HandlerRunning();
