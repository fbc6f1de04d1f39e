// Starts a program, gives its window the focus, and presses and releases Enter through XTEST
// as fast as the X server takes it, COUNT times, reading the lines the program writes meanwhile.
// Reports as one JSON line the edits per second (COUNT over the time from the first press to
// the last line) and the milliseconds from each press to its line: median, 99th percentile and
// the longest, which says how long the window kept an edit waiting at worst; and the processor
// time the program took from its start to its end right after the last line, which a busy
// machine moves less than the rate.
//
// usage: storm [--timeout SECONDS] COUNT -- PROGRAM [ARGUMENT...]

#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int Fail(const char* what) {
  fprintf(stderr, "storm: %s\n", what);
  return 1;
}

static int ByValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

// Lines the program has written so far, each stamped when read.
static double* arrived;
static long lines;

static void ReadLines(int fd, long capacity) {
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    double now = Now();
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n' && lines < capacity)
        arrived[lines++] = now;
    }
  }
}

// The window's first top-level map after the program starts.
static Window WaitForMap(Display* display, double deadline) {
  int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect)
        return event.xmap.window;
    }
    double left = deadline - Now();
    if (left <= 0)
      return None;
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, (int)(left * 1e3) + 1);
  }
}

int main(int argc, char** argv) {
  double timeout = 120;
  int first = 1;
  if (first + 1 < argc && strcmp(argv[first], "--timeout") == 0) {
    timeout = atof(argv[first + 1]);
    first += 2;
  }
  if (first + 2 >= argc || strcmp(argv[first + 1], "--") != 0)
    return Fail("usage: storm [--timeout SECONDS] COUNT -- PROGRAM [ARGUMENT...]");
  long count = atol(argv[first]);
  if (count < 1)
    return Fail("COUNT must be at least 1");
  char** command = argv + first + 2;

  Display* display = XOpenDisplay(NULL);
  if (!display)
    return Fail("cannot open the display");
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  int out[2];
  if (pipe(out) != 0)
    return Fail("no pipe");
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execvp(command[0], command);
    _exit(127);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  arrived = calloc((size_t)count + 1, sizeof *arrived);
  double* sent = calloc((size_t)count + 1, sizeof *sent);
  if (!arrived || !sent)
    return Fail("out of memory");

  int status = 1;
  double deadline = Now() + timeout;
  Window window = WaitForMap(display, deadline);
  if (window == None) {
    Fail("the program mapped no window");
    goto end;
  }
  // No window manager gives it the focus: the bench does.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  KeyCode enter = XKeysymToKeycode(display, XK_Return);
  // One edit first, finished when its line arrives: the window takes keys from then on.
  XTestFakeKeyEvent(display, enter, True, CurrentTime);
  XTestFakeKeyEvent(display, enter, False, CurrentTime);
  XFlush(display);
  while (lines < 1 && Now() < deadline) {
    struct pollfd p = {out[0], POLLIN, 0};
    poll(&p, 1, 100);
    ReadLines(out[0], 1);
  }
  if (lines < 1) {
    Fail("no line for the first edit");
    goto end;
  }
  lines = 0;

  double start = Now();
  long pressed = 0;
  while (lines < count && Now() < deadline) {
    if (pressed < count) {
      sent[pressed] = Now();
      XTestFakeKeyEvent(display, enter, True, CurrentTime);
      XTestFakeKeyEvent(display, enter, False, CurrentTime);
      XFlush(display);
      ++pressed;
    } else {
      struct pollfd p = {out[0], POLLIN, 0};
      poll(&p, 1, 10);
    }
    ReadLines(out[0], count);
  }
  double end = lines ? arrived[lines - 1] : Now();
  if (lines < count) {
    fprintf(stderr, "storm: %ld of %ld lines before the deadline\n", lines, count);
    goto end;
  }
  double* latency = calloc((size_t)count, sizeof *latency);
  for (long i = 0; i < count; ++i)
    latency[i] = (arrived[i] - sent[i]) * 1e3;
  qsort(latency, (size_t)count, sizeof *latency, ByValue);
  kill(-child, SIGTERM);
  waitpid(child, NULL, 0);
  child = 0;
  // The program is the only child there is.
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  printf("{\"edits\":%ld,\"seconds\":%.3f,\"edits_per_s\":%.1f,\"latency_median_ms\":%.3f,"
         "\"latency_p99_ms\":%.3f,\"latency_max_ms\":%.3f,\"cpu_ms\":%.1f}\n",
         count, end - start, (double)count / (end - start), latency[count / 2],
         latency[count * 99 / 100], latency[count - 1], cpu);
  free(latency);
  status = 0;
end:
  if (child > 0) {
    kill(-child, SIGTERM);
    waitpid(child, NULL, 0);
  }
  XCloseDisplay(display);
  return status;
}
