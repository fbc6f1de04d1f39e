#pragma once

// The raw standard streams of one platform, as the stream writer (ui/stream_writer.h) writes
// them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace raw {

// Each of descriptors 0, 1 and 2 that the process was started without gets /dev/null, so that
// the next file it opens (the display connection, say) cannot become one of them. Run before
// anything else opens a file.
void GuardStandardStreams();
// Whether the process has descriptor fd at all: a Windows program started from Explorer has no
// standard streams, and what it writes goes nowhere, as it does when a write finds none
// (Written::missing).
bool HasStream(int fd);

// The bytes a pipe takes whole or not at all (PIPE_BUF): no piece written is larger, as
// written.
inline constexpr std::size_t PipeAtom = 4096;
// How many bytes a "\n" is as written: 2 where text streams end their lines with CR LF.
std::size_t LineEndSize();

// What a descriptor's writes leave between two of them: whether the last one stopped between
// the CR and the LF of a line's end (Windows). One per descriptor, kept by its writer.
struct LineEnds {
  bool returnWritten = false;
};

struct Written {
  std::size_t bytes = 0;    // of data, whatever the line ends became
  std::string error;        // set when the write failed: what the system says
  bool missing = false;     // there is no such stream after all: nothing to deliver to
  bool interrupted = false; // Interrupt stopped it: bytes is what went before it did
};
// Writes some of data, waiting for the reader; fails with the system's word for why.
Written WriteSome(int fd, std::string_view data, LineEnds& ends);
// The bytes written to fd that its reader has not taken yet (a pipe's contents), where that can
// be known without a write: a reader's progress inside a write that waits.
std::optional<std::size_t> Unread(int fd);
// Whether fd is a terminal, which takes a write a little at a time and cannot say how much of
// it the reader has taken.
bool IsTerminal(int fd);
// Whether a write of at most PipeAtom bytes to fd (not a terminal) goes through at once, without
// waiting for the reader; false where that cannot be known.
bool Writable(int fd);

// Whether a writer's thread is made only when lines first wait for it, not before the window
// opens: where a thread costs the start (under Wine about a megabyte of the process's own
// memory from its first moment, and its making is on the way to the window).
bool WriterThreadWhenNeeded();

// Called by a writer thread as it starts: it takes no signal but the one that interrupts it
// and the one that stops a background job writing to its terminal. Returns what Interrupt
// needs to reach it.
std::uintptr_t WriterThreadStarts();
// Makes the write writer is inside (or the next it begins) return at once; sent again until
// it has.
void Interrupt(std::uintptr_t writer);

// Where the writer stands in a file: after a write that ended inside a record, the bytes of it
// in the file and where they end.
struct Partial {
  std::size_t bytes = 0;
  std::uint64_t end = 0;
};
// Where the last write to fd ended, for a regular file; nothing for anything else.
std::optional<std::uint64_t> FileOffset(int fd);
// Takes the bytes of a record cut in the middle back out of a file, only where nothing can
// have been written after them: a file opened for appending is left as it is (another program
// may append at any moment), and so is one that has grown past them. False when the cut
// record stays.
bool DropPartialRecord(int fd, const Partial& partial, const LineEnds& ends);

// Gives the memory a drained backlog held back to the system.
void GiveBackMemory();

// Address space kept back from the start, touching no memory, and given back once an end
// begins: the end's last words then find memory where the program ran out of it (under a limit
// on its address space, where the C library's allocator takes a megabyte at a time). Nothing
// where the system commits what a process reserves.
void KeepMemoryForLastWords();
void GiveMemoryForLastWords() noexcept;

} // namespace raw
