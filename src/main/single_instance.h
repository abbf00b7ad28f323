#pragma once
// One main window per user: the first instance holds a lock file for its whole life and
// listens on an abstract UNIX socket; a later start without a path and without
// "--new-window" sends it "activate" and ends, and the first instance brings its window
// forward. A start given a path or "--new-window" opens a window of its own.
//
// Abstract sockets have no file permissions, so both ends check their peer: the first
// instance reads only from a peer of its own user (SO_PEERCRED) and at most one message of
// kMaxMessageBytes; the second start believes only an answer from its own user. The user id
// is part of the socket name, with a hash of the lock file's path, so that two users (or two
// runtime folders) never meet. When nobody answers within a second the second start opens
// its own window.
//
// Message: "activate", optionally followed by "\n" and one path, which the first instance
// treats as a file dropped on its window. Answer: "ok\n".
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fs.h"

namespace kv {

inline constexpr std::size_t kMaxMessageBytes = 9 + 4096;  // "activate\n" and one path
inline constexpr std::chrono::milliseconds kActivateTimeout{1000};
inline constexpr std::chrono::milliseconds kActivateRetry{180};

struct InstanceNames {
  std::filesystem::path lock_file;
  std::string socket_name;  // abstract: without the leading NUL byte
};

// "$XDG_RUNTIME_DIR/kelvora-single-instance-v1.lock" when that variable names an absolute
// folder of ours, else the same name in a private folder "kelvora-{uid}" of the temporary
// directory; the socket "kelvora-single-instance-v1-{uid}-{hash of the lock path}".
InstanceNames instance_names();

// What a message asks: bring the window forward, and maybe open a path.
struct Activation {
  std::optional<std::filesystem::path> path;
  friend bool operator==(const Activation&, const Activation&) = default;
};
// None for anything but "activate" or "activate\n{path}" (path not empty, no NUL, within
// the size cap).
std::optional<Activation> parse_activation(std::string_view message);

// The first instance's side: the lock and the listening socket with its thread. Messages are
// queued for the GUI thread; `wake` is called (from the listening thread) after each one.
class InstanceServer {
 public:
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Takes the lock; none when another process holds it (or the lock file is not safe).
  static std::unique_ptr<InstanceServer> try_lock(const InstanceNames& names);
  // Starts listening (once); false when the socket cannot be bound.
  bool listen(std::function<void()> wake);

  // The messages received since the last call, oldest first.
  std::vector<Activation> take();

 private:
  InstanceServer() = default;
  void serve();

  InstanceNames names_;
  FileLock lock_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;  // a pipe's write end: closing it ends the listening thread
  int stop_read_fd_ = -1;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<Activation> queue_;
  std::thread thread_;
};

// The second start's side: sends the message to the first instance and waits for its
// answer; true when a process of this user answered within `timeout`. A refused connection
// (the first instance not listening yet) is tried once more after kActivateRetry.
bool send_activation(const InstanceNames& names, const Activation& activation,
                     std::chrono::milliseconds timeout = kActivateTimeout);

}  // namespace kv
