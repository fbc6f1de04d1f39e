#pragma once

// However the program ends, what still waits to be delivered (the state lines, then the lines
// for standard error) is given its chance first: on the normal return from the program body
// (the close box, Abort, a window that ends the program), and on the ends that cannot return
// there (a termination signal, the display lost, an error at a callback boundary, a fatal
// message of the toolkit). Each end that may come from another thread takes its turn: the first
// to begin is the one that ends the process.

#include <chrono>
#include <functional>
#include <string>

namespace ui {

// How long an end waits for a reader of standard error that takes nothing.
inline constexpr std::chrono::milliseconds EndPatience{5000};

// Sets the program's end work: it finishes what still waits and returns whether nothing was
// lost.
void AtProgramEnd(std::function<bool()> work);
// Runs the end work, once, then writes the lines for standard error within the patience;
// returns the exit status: status, or 1 when something was lost. Called while another thread
// ends the program, it waits for the process to end under it.
int FinishProgram(int status) noexcept;
// Ends the program where it cannot return to its body: "title: text" on standard error (and,
// where the widget set has one, a message box), the end work, exit status 1.
[[noreturn]] void EndProgram(const std::string& title, const std::string& text) noexcept;

} // namespace ui
