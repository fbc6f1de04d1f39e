#pragma once

// The boundary between a widget set's native callbacks (GTK signal handlers, window
// procedures) and the component layer. An exception that leaves an event handler is reported
// by the application object (OK carries on, Abort ends); whatever still reaches the boundary
// must not unwind through the toolkit's C frames.

#include <string>

namespace ui {

// Ends the program, exit status 1, after an exception reached a callback boundary: one line on
// standard error and, where the widget set has one, a message box titled with the title.
[[noreturn]] void EndAtCallbackBoundary(const std::string& title) noexcept;

// Runs a native callback's body; an exception that leaves it ends the program.
template <class Body>
auto AtCallbackBoundary(const std::string& title, Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    EndAtCallbackBoundary(title);
  }
}

} // namespace ui
