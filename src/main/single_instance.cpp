/*
 * Elects one process per user as the first instance and passes later starts' requests to it over a
 * local socket. Both sides derive the same lock path and socket name from instance_names(). The
 * first instance calls try_lock(), then listen(), whose thread accepts a client, checks and parses
 * its message, answers, queues the result under mutex_ and calls the wake callback; the owner then
 * collects the queue with take(). A later start uses send_activation(), which writes the message,
 * ends its sending side and waits for the answer. Destroying the server stops the thread before
 * its descriptors are closed.
 */
#include "main/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "main/crash_log.h"
#include "platform/siphash.h"

namespace kv {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kActivate = "activate";
constexpr std::string_view kAnswer = "ok\n";

// The folder name carries the effective user id, so users sharing one temporary directory get
// different folders. symlink_status does not follow links, so even a dangling link counts as
// existing and nothing is created in its place.
fs::path private_temp_folder() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  const fs::path dir = tmp / fmt::format("kelvora-{}", static_cast<unsigned long>(::geteuid()));
  if (!fs::exists(fs::symlink_status(dir, ec))) (void)create_private_dir(dir);
  return dir;
}

// An abstract socket address for `name`; `len` receives the address length.
sockaddr_un abstract_address(const std::string& name, socklen_t& len) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // One byte of sun_path is kept for the leading NUL, so a longer name would be cut to fit.
  const std::size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);  // sun_path[0] stays 0: abstract
  // The kernel compares abstract names over exactly this length, so it must not cover the unused
  // tail of sun_path. A 48-byte name gives 2 + 1 + 48 = 51 on Linux.
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return addr;
}

// The kernel records these credentials when the connection is made, so they do not depend on
// anything the peer writes. A failed or short lookup counts as a foreign peer.
bool peer_is_own_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred) &&
         cred.uid == ::geteuid();
}

// Clamped at 0 because poll takes a negative timeout as waiting forever; with 0 it returns at
// once.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads until the peer closes, `cap` bytes are exceeded (false) or the deadline passes (false).
bool read_all(int fd, std::size_t cap, Clock::time_point deadline, std::string& out) {
  char buf[1024];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The time left is worked out again on each pass, so a peer sending one byte at a time cannot
    // stretch the deadline.
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // End of stream is the one successful exit, so the sender has to close or shut down its
    // writing side.
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > cap) return false;
  }
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would end the
    // process by default.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // send may take just part of the bytes, so the rest goes out on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

InstanceNames instance_names() {
  fs::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && fs::path(runtime).is_absolute() &&
      is_own_plain_dir(runtime)) {
    folder = runtime;
  } else {
    folder = private_temp_folder();
  }
  InstanceNames names;
  names.lock_file = folder / "kelvora-single-instance-v1.lock";
  // Hashing the whole lock path ties the socket to the lock: processes that agree on the lock file
  // also agree on the socket.
  names.socket_name =
      fmt::format("kelvora-single-instance-v1-{}-{:016x}", static_cast<unsigned long>(::geteuid()),
                  siphash13(names.lock_file.string()));
  return names;
}

std::optional<Activation> parse_activation(std::string_view message) {
  if (message.size() > kMaxMessageBytes) return std::nullopt;
  if (message == kActivate) return Activation{};
  // "activate\n" is 9 bytes, which equals kActivate.size() + 1, so an empty path is refused here;
  // "activate\n/a" passes and yields "/a".
  if (!message.starts_with(kActivate) || message.size() <= kActivate.size() + 1 ||
      message[kActivate.size()] != '\n') {
    return std::nullopt;
  }
  const std::string_view path = message.substr(kActivate.size() + 1);
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return Activation{fs::path(std::string(path))};
}

std::unique_ptr<InstanceServer> InstanceServer::try_lock(const InstanceNames& names) {
  FileLock lock = FileLock::try_acquire(names.lock_file);
  if (!lock.held()) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<InstanceServer> server(new InstanceServer());
  server->names_ = names;
  server->lock_ = std::move(lock);
  return server;
}

bool InstanceServer::listen(std::function<void()> wake) {
  // A repeated call keeps the first wake callback and drops the new one.
  if (listen_fd_ >= 0) return true;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len = 0;
  const sockaddr_un addr = abstract_address(names_.socket_name, len);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  // The members are set before the thread starts, because serve() reads them without taking
  // mutex_.
  listen_fd_ = fd;
  stop_read_fd_ = pipe_fds[0];
  stop_fd_ = pipe_fds[1];
  wake_ = std::move(wake);
  thread_ = std::thread([this] {
    // An exception leaving a thread function would terminate the whole program, so it is logged
    // and just the listener ends.
    try {
      serve();
    } catch (...) {
      write_panic("single-instance listener (" + thread_label() + ")", current_exception_text());
    }
  });
  return true;
}

void InstanceServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_read_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // Nothing is written to the stop pipe; the destructor closes its write end, and the resulting
    // hang-up shows in revents.
    if (ready < 0 || fds[1].revents != 0) return;  // the owner is going away
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string message;
    std::optional<Activation> activation;
    // Clients are served one at a time, so the timeout bounds how long a silent one can hold up
    // the reading of those behind it.
    if (peer_is_own_user(client) &&
        read_all(client, kMaxMessageBytes, Clock::now() + kActivateTimeout, message)) {
      activation = parse_activation(message);
    }
    if (activation) send_all(client, kAnswer);
    ::close(client);
    if (!activation) continue;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(*activation));
    }
    // Called after the lock is released, so the callback may itself call take() without
    // deadlocking.
    if (wake_) wake_();
  }
}

std::vector<Activation> InstanceServer::take() {
  std::lock_guard lock(mutex_);
  // Swaps in an empty queue under the lock, so a message is handed out once.
  return std::exchange(queue_, {});
}

// The order matters: closing the write end ends serve(), the join waits for it, and then the
// descriptors it polled can be closed. Closing them earlier could let the thread use a reused
// descriptor number.
InstanceServer::~InstanceServer() {
  if (stop_fd_ >= 0) ::close(stop_fd_);  // wakes the thread's poll
  if (thread_.joinable()) thread_.join();
  if (stop_read_fd_ >= 0) ::close(stop_read_fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

bool send_activation(const InstanceNames& names, const Activation& activation,
                     std::chrono::milliseconds timeout) {
  // One deadline covers both connection attempts, the pause and the wait for the answer.
  const auto deadline = Clock::now() + timeout;
  std::string message(kActivate);
  if (activation.path) message += "\n" + activation.path->string();
  if (message.size() > kMaxMessageBytes) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t len = 0;
    const sockaddr_un addr = abstract_address(names.socket_name, len);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
      ::close(fd);
      // With the default 1000 ms, a first refusal leaves more than 180 ms, so it sleeps and has
      // about 820 ms for the second try. A timeout of 100 ms gives up at once.
      if (attempt == 1 || remaining_ms(deadline) <= kActivateRetry.count()) return false;
      std::this_thread::sleep_for(kActivateRetry);
      continue;
    }
    bool answered = false;
    if (peer_is_own_user(fd)) {
      // The shutdown that follows gives the server its end of stream while leaving this side open
      // to read the answer.
      send_all(fd, message);
      ::shutdown(fd, SHUT_WR);
      std::string answer;
      answered = read_all(fd, 64, deadline, answer) && answer == kAnswer;
    }
    ::close(fd);
    return answered;
  }
  return false;
}

}  // namespace kv
