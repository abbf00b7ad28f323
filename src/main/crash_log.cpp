/*
 * Builds the text of crash records and writes them out through plain file descriptors. write_panic
 * joins the place, the text and the calling thread's backtrace into one message; write_crash_log
 * adds kind and time, then sends the record to standard error and the log file. Both swallow
 * exceptions, so that reporting one failure does not raise another.
 */
#include "main/crash_log.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>

#include "store/data_dir.h"

namespace kv {

namespace {

void write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the loop goes on with the rest; an interrupted call
  // is repeated, another error drops what is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// "module(mangled+0x12) [0xaddr]" with the mangled name demangled.
std::string demangled_frame(const char* symbol) {
  std::string line = symbol;
  const std::size_t open = line.find('(');
  // Searching from the parenthesis skips plus signs in the module's name, as in
  // libstdc++.so.6(_Znwm+0x1c). A frame without a symbol, such as prog(+0x12), is returned
  // unchanged.
  const std::size_t plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

}  // namespace

std::string crash_record(std::string_view kind, std::string_view message,
                         std::int64_t unix_seconds) {
  return fmt::format("=== Orvanta {} (unix={}) ===\n{}\n\n", kind, unix_seconds, message);
}

std::string panic_description(std::string_view where, std::string_view text) {
  return fmt::format("panicked at {}:\n{}", where, text);
}

std::string panic_message(std::string_view description, std::string_view backtrace) {
  return fmt::format("{}\n\nBacktrace:\n{}", description, backtrace);
}

std::int64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

std::filesystem::path crash_log_path() { return data_dir() / kCrashLogName; }

void write_crash_log(std::string_view kind, std::string_view message) {
  try {
    const std::string record = crash_record(kind, message, unix_seconds_now());
    // Standard error comes first, so that copy is out even if finding or opening the log fails.
    write_all(STDERR_FILENO, record + "\n");
    const std::filesystem::path path = crash_log_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, record);
    ::close(fd);
  } catch (...) {
  }
}

std::string capture_backtrace() {
  void* frames[128];
  const int n = ::backtrace(frames, 128);
  // backtrace_symbols returns one malloc block holding the array and its strings, so a single free
  // releases both; if it is null, raw addresses are printed instead.
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += fmt::format("{:>4}: {}\n", i,
                       symbols ? demangled_frame(symbols.get()[i]) : fmt::format("{}", frames[i]));
  }
  return out;
}

void write_panic(std::string_view where, std::string_view text) {
  // The stack and the message are built before write_crash_log enters its own try, so a throw
  // there has to be caught here.
  try {
    write_crash_log(kPanicKind, panic_message(panic_description(where, text), capture_backtrace()));
  } catch (...) {
  }
}

std::string current_exception_text() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "no exception";
  try {
    // Rethrowing recovers the type; the text is copied into the result while current still keeps
    // the exception alive.
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string thread_label() { return fmt::format("thread {}", static_cast<long>(::gettid())); }

}  // namespace kv
