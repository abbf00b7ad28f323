// The process's crash hooks: std::terminate, the fatal signals and the background jobs'
// failure handler, each writing one PANIC record (crash_log.h).
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/worker.h"
#include "main/crash_log.h"

namespace kv {

namespace {

// Set once a record of the process's end was written, so that the abort that follows a
// terminate record does not write a second one.
std::atomic<bool> g_end_recorded{false};

// The crash log's path, fixed at installation: the signal handler may not allocate.
char g_log_path[4096];

alignas(16) char g_alt_stack[1 << 16];

void on_terminate() noexcept {
  std::string text = "std::terminate called without an active exception";
  if (std::current_exception()) text = "uncaught exception: " + current_exception_text();
  if (!g_end_recorded.exchange(true)) write_panic("std::terminate (" + thread_label() + ")", text);
  std::abort();
}

void on_worker_failure(std::string_view what) {
  write_panic("background job (" + thread_label() + ")", what);
}

// --- The signal handler: only async-signal-safe calls from here on ---

void raw_write(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void raw_write(int fd, const char* s) { raw_write(fd, s, std::strlen(s)); }

// Decimal digits of a non-negative number into `buf` (at least 21 bytes).
const char* decimal(long long v, char* buf) {
  char* p = buf + 20;
  *p = '\0';
  if (v <= 0) {
    *--p = '0';
    return p;
  }
  while (v > 0 && p > buf) {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p;
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    case SIGABRT:
      return "SIGABRT (aborted)";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
  }
  return "fatal signal";
}

void write_signal_record(int fd, int sig, const char* unix_text, const char* tid_text,
                         void* const* frames, int n) {
  raw_write(fd, "=== Orvanta PANIC (unix=");
  raw_write(fd, unix_text);
  raw_write(fd, ") ===\npanicked at signal (thread ");
  raw_write(fd, tid_text);
  raw_write(fd, "):\n");
  raw_write(fd, signal_name(sig));
  raw_write(fd, "\n\nBacktrace:\n");
  backtrace_symbols_fd(frames, n, fd);
  raw_write(fd, "\n\n");
}

void on_signal(int sig) {
  const int saved_errno = errno;
  if (!g_end_recorded.exchange(true)) {
    char unix_buf[24];
    char tid_buf[24];
    const std::time_t t = std::time(nullptr);
    const char* unix_text = decimal(t < 0 ? 0 : static_cast<long long>(t), unix_buf);
    const char* tid_text = decimal(static_cast<long long>(::gettid()), tid_buf);
    void* frames[64];
    const int n = backtrace(frames, 64);
    write_signal_record(STDERR_FILENO, sig, unix_text, tid_text, frames, n);
    raw_write(STDERR_FILENO, "\n");
    if (g_log_path[0] != '\0') {
      const int fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) {
        write_signal_record(fd, sig, unix_text, tid_text, frames, n);
        ::close(fd);
      }
    }
  }
  errno = saved_errno;
  // SA_RESETHAND put the default action back: raising again ends the process as the signal
  // would have.
  std::raise(sig);
}

}  // namespace

void install_worker_crash_records() { set_worker_failure_handler(on_worker_failure); }

void install_crash_handlers() {
  std::set_terminate(on_terminate);
  install_worker_crash_records();

  const std::filesystem::path log = crash_log_path();
  std::error_code ec;
  std::filesystem::create_directories(log.parent_path(), ec);
  const std::string path = log.string();
  if (path.size() < sizeof(g_log_path)) std::memcpy(g_log_path, path.c_str(), path.size() + 1);
  // The first backtrace() loads the unwinder; doing it here keeps that out of the handler.
  void* warm[1];
  (void)backtrace(warm, 1);

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof(g_alt_stack);
  (void)sigaltstack(&alt, nullptr);  // a stack overflow still gets its record
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) (void)sigaction(sig, &sa, nullptr);
}

}  // namespace kv
