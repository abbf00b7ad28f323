#pragma once
// One-shot result channel between a background job and the GUI thread.
//
// A job's worker owns the Sender and sends at most one message; the GUI thread owns the
// Receiver and asks for the message without ever waiting. Receiving tells three cases
// apart: the message; empty (the worker is still running); disconnected (the Sender is gone
// without having sent: the worker ended abnormally, a thrown exception included). Dropping
// the Receiver cancels nothing: the worker runs to its end and its send is quietly dropped.
//
// Both ends are move-only and may live on different threads; the shared state is guarded by
// a mutex that is held only to move the message in or out.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kv {

enum class RecvStatus : std::uint8_t { Message = 0, Empty = 1, Disconnected = 2 };

// What one try_recv found; `message` is set exactly when status is Message.
template <class T>
struct Received {
  RecvStatus status = RecvStatus::Empty;
  std::optional<T> message;
};

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::optional<T> message;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { release(); }

  // Hands the message over and closes the sender. False (message dropped) when the receiver
  // is gone or the sender was already used.
  bool send(T message) {
    if (!state_) return false;
    bool delivered = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_alive) {
        state_->message.emplace(std::move(message));
        delivered = true;
      }
      state_->sender_alive = false;
    }
    state_.reset();
    return delivered;
  }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Never blocks longer than the sender's own hand-over. After the message has been taken,
  // or for a default-constructed receiver, the channel reads as disconnected.
  Received<T> try_recv() {
    Received<T> out;
    if (!state_) {
      out.status = RecvStatus::Disconnected;
      return out;
    }
    std::lock_guard lock(state_->mutex);
    if (state_->message) {
      out.status = RecvStatus::Message;
      out.message = std::move(state_->message);
      state_->message.reset();
    } else {
      out.status = state_->sender_alive ? RecvStatus::Empty : RecvStatus::Disconnected;
    }
    return out;
  }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->message.reset();  // a message nobody will read is freed here, not by the worker
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;
};

template <class T>
Channel<T> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return Channel<T>{Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kv
