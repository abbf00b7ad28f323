#pragma once
// The slot of one background job kind in App: the receiving end of the running job's
// channel, its start instant and the tags the poll checks its result against. An absent
// slot (std::optional) means no job of that kind runs.
//
// A slot becomes present only through its starter and absent only through the poll (a
// message or a disconnection), through a start that replaces it, or when an operation
// abandons it (emptying the optional drops the receiver: the worker finishes unobserved).
#include <optional>
#include <utility>

#include "app/channel.h"

namespace kv {

struct NoTags {};

template <class Message, class Tags = NoTags>
struct JobSlot {
  Receiver<Message> receiver;
  double started_at = 0.0;  // App clock, seconds
  Tags tags;
};

// What one poll of a slot found. For Message and Disconnected the slot has been taken out
// of App and is handed back here with its tags.
template <class Message, class Tags>
struct SlotPoll {
  RecvStatus status = RecvStatus::Empty;
  std::optional<Message> message;
  std::optional<JobSlot<Message, Tags>> slot;
};

// Tries to receive once. Empty leaves the slot in place; an idle slot reads as Empty with
// nothing to apply (check the slot's presence first where that matters).
template <class Message, class Tags>
SlotPoll<Message, Tags> poll_slot(std::optional<JobSlot<Message, Tags>>& slot) {
  SlotPoll<Message, Tags> out;
  if (!slot) return out;
  Received<Message> r = slot->receiver.try_recv();
  out.status = r.status;
  if (r.status == RecvStatus::Empty) return out;
  out.message = std::move(r.message);
  out.slot = std::move(slot);
  slot.reset();
  return out;
}

}  // namespace kv
