// Starts a program and reports, as one JSON line, how long it took from exec to its first
// top-level window being mapped, the processor time, resident memory and private anonymous
// memory of its processes at that moment, the window's size, and, with --idle SECONDS, the
// processor time and context switches they then spend untouched.
//
// usage: mapwatch [--idle SECONDS] [--timeout SECONDS] -- PROGRAM [ARGS...]

#define _GNU_SOURCE
#include <X11/Xlib.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Sleep(double seconds) {
  struct timespec t = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The processes to account for: the one started and every descendant it has now. With a
// warm wineserver these are exactly the processes a Windows program's start brought along.
enum { kMaxTree = 64 };

static int Tree(pid_t root, pid_t* out) {
  pid_t pids[4096];
  pid_t parents[4096];
  int count = 0;
  DIR* proc = opendir("/proc");
  struct dirent* entry;
  while (proc && (entry = readdir(proc)) != NULL && count < 4096) {
    char* end;
    long pid = strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0)
      continue;
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f)
      continue;
    char line[1024];
    size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = '\0';
    // The command name may hold blanks and parentheses; the fields resume after the last ')'.
    char* after = strrchr(line, ')');
    int ppid;
    if (!after || sscanf(after + 1, " %*c %d", &ppid) != 1)
      continue;
    pids[count] = (pid_t)pid;
    parents[count] = (pid_t)ppid;
    ++count;
  }
  if (proc)
    closedir(proc);
  int found = 0;
  out[found++] = root;
  for (int i = 0; i < found && found < kMaxTree; ++i)
    for (int j = 0; j < count && found < kMaxTree; ++j)
      if (parents[j] == out[i])
        out[found++] = pids[j];
  return found;
}

// The value of a "Name:  <number>" line of a status file, or 0.
static long StatusField(const char* path, const char* name) {
  FILE* f = fopen(path, "r");
  if (!f)
    return 0;
  char line[256];
  size_t length = strlen(name);
  long value = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, name, length) == 0 && line[length] == ':') {
      value = strtol(line + length + 1, NULL, 10);
      break;
    }
  fclose(f);
  return value;
}

// A status field summed over the process tree: VmRSS, the resident set, or RssAnon, its
// private anonymous part (what the processes wrote themselves, neither library pages nor
// shared memory).
static long TreeStatusKiB(pid_t root, const char* field) {
  pid_t tree[kMaxTree];
  int n = Tree(root, tree);
  long total = 0;
  for (int i = 0; i < n; ++i) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", tree[i]);
    total += StatusField(path, field);
  }
  return total;
}

static long ResidentKiB(pid_t root) {
  return TreeStatusKiB(root, "VmRSS");
}

// Sums one reading over every thread of the process tree; read gets the thread's /proc
// directory.
static double SumOverThreads(pid_t root, double (*read)(const char* threadDir)) {
  pid_t tree[kMaxTree];
  int n = Tree(root, tree);
  double total = 0;
  for (int i = 0; i < n; ++i) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", tree[i]);
    DIR* tasks = opendir(path);
    if (!tasks)
      continue;
    struct dirent* entry;
    while ((entry = readdir(tasks)) != NULL) {
      if (entry->d_name[0] == '.')
        continue;
      char threadDir[320];
      snprintf(threadDir, sizeof threadDir, "%s/%s", path, entry->d_name);
      total += read(threadDir);
    }
    closedir(tasks);
  }
  return total;
}

static double ContextSwitches(const char* threadDir) {
  char status[352];
  snprintf(status, sizeof status, "%s/status", threadDir);
  return (double)(StatusField(status, "voluntary_ctxt_switches") +
                  StatusField(status, "nonvoluntary_ctxt_switches"));
}

static double SchedulerMs(const char* threadDir) {
  char schedstat[352];
  snprintf(schedstat, sizeof schedstat, "%s/schedstat", threadDir);
  FILE* f = fopen(schedstat, "r");
  if (!f)
    return 0;
  unsigned long long ns = 0;
  double ms = fscanf(f, "%llu", &ns) == 1 ? (double)ns / 1e6 : 0;
  fclose(f);
  return ms;
}

struct Usage {
  long ticks;    // user + system time, in clock ticks
  long switches; // voluntary + involuntary context switches of every thread: the wake-ups
};

static struct Usage Used(pid_t root) {
  struct Usage usage = {0, 0};
  pid_t tree[kMaxTree];
  int n = Tree(root, tree);
  for (int i = 0; i < n; ++i) {
    char path[128];
    snprintf(path, sizeof path, "/proc/%d/stat", tree[i]);
    FILE* f = fopen(path, "r");
    if (f) {
      char line[1024];
      size_t length = fread(line, 1, sizeof line - 1, f);
      line[length] = '\0';
      fclose(f);
      char* after = strrchr(line, ')');
      long utime = 0;
      long stime = 0;
      if (after && sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                          &stime) == 2)
        usage.ticks += utime + stime;
    }
  }
  usage.switches = (long)SumOverThreads(root, ContextSwitches);
  return usage;
}

// A window may be gone by the time its size is asked; its size then reads as 0 x 0.
static int IgnoreXError(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

// Processor time the tree has used so far, in milliseconds, from the scheduler's own
// nanosecond account of every thread: far finer than the clock ticks of /proc/PID/stat.
static double CpuMs(pid_t root) {
  return SumOverThreads(root, SchedulerMs);
}

static void Stop(pid_t child) {
  kill(-child, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(child, NULL, WNOHANG) == child) {
      kill(-child, SIGKILL);
      return;
    }
    Sleep(0.01);
  }
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
}

int main(int argc, char** argv) {
  double idle = 0;
  double timeout = 60;
  int first = 1;
  for (; first < argc; ++first) {
    if (strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    }
    if (first + 1 < argc && strcmp(argv[first], "--idle") == 0)
      idle = atof(argv[++first]);
    else if (first + 1 < argc && strcmp(argv[first], "--timeout") == 0)
      timeout = atof(argv[++first]);
    else {
      fprintf(stderr, "mapwatch: unknown argument %s\n", argv[first]);
      return 2;
    }
  }
  if (first >= argc) {
    fputs("usage: mapwatch [--idle SECONDS] [--timeout SECONDS] -- PROGRAM [ARGS...]\n", stderr);
    return 2;
  }

  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fputs("mapwatch: cannot open display\n", stderr);
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  // The child stamps the time itself right before exec, so fork's cost is not counted.
  double* started =
      mmap(NULL, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (started == MAP_FAILED)
    return 1;
  pid_t child = fork();
  if (child < 0)
    return 1;
  if (child == 0) {
    setpgid(0, 0);
    close(ConnectionNumber(display));
    *started = Now();
    execvp(argv[first], argv + first);
    _exit(127);
  }
  setpgid(child, child);

  double deadline = Now() + timeout;
  double mapped = 0;
  Window window = None;
  int fd = ConnectionNumber(display);
  while (mapped == 0) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      // The first top-level window a program maps for itself, not a menu or a tooltip.
      if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
        mapped = Now();
        window = event.xmap.window;
        break;
      }
    }
    if (mapped != 0)
      break;
    double left = deadline - Now();
    if (left <= 0 || waitpid(child, NULL, WNOHANG) == child) {
      fprintf(stderr, "mapwatch: %s mapped no window\n", argv[first]);
      Stop(child);
      return 1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    struct timeval wait = {0, 100000};
    select(fd + 1, &readable, NULL, NULL, &wait);
  }
  long rss = ResidentKiB(child);
  long anon = TreeStatusKiB(child, "RssAnon");
  double cpu = CpuMs(child);
  // The mapped window's size, so that the caller can tell it is the program's main window.
  Window unusedRoot;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  XGetGeometry(display, window, &unusedRoot, &x, &y, &width, &height, &border, &depth);

  printf("{\"map_ms\": %.3f, \"cpu_ms\": %.3f, \"rss_kib\": %ld, \"anon_kib\": %ld, "
         "\"width\": %u, \"height\": %u",
         (mapped - *started) * 1e3, cpu, rss, anon, width, height);
  if (idle > 0) {
    // Let the first frame be drawn before the untouched interval starts.
    Sleep(1.0);
    struct Usage before = Used(child);
    Sleep(idle);
    struct Usage after = Used(child);
    printf(", \"idle_ticks\": %ld, \"idle_switches\": %ld, \"settled_rss_kib\": %ld",
           after.ticks - before.ticks, after.switches - before.switches, ResidentKiB(child));
  }
  printf("}\n");
  fflush(stdout);
  Stop(child);
  XCloseDisplay(display);
  return 0;
}
