#pragma once

// However the program ends, what still waits to be delivered (the state lines) is given its
// chance first: on the normal return from the program body (the close box, Abort, a window
// that ends the program), and on the ends that cannot return there (a termination signal, the
// display lost inside the toolkit, an error at a callback boundary).

#include <functional>
#include <string>

namespace ui {

// Sets the program's end work: it finishes what still waits and returns whether nothing was
// lost.
void AtProgramEnd(std::function<bool()> work);
// Runs the end work, once; returns the exit status: status, or 1 when something was lost.
int FinishProgram(int status) noexcept;
// Ends the program where it cannot return to its body: "title: text" on standard error (and,
// where the widget set has one, a message box), the end work, exit status 1.
[[noreturn]] void EndProgram(const std::string& title, const std::string& text) noexcept;
// Ends the program for a termination signal: the end work, then the signal's own end, or exit
// status 1 when something was lost.
[[noreturn]] void EndBySignal(int signal) noexcept;

} // namespace ui
