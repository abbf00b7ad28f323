// The result channel and the detached workers behind every job.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/channel.h"
#include "app/poll_until.h"
#include "app/worker.h"
#include "app_test_support.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

TEST(Channel, TellsMessageEmptyAndDisconnectedApart) {
  auto ch = make_channel<std::string>();
  // The sender is still alive, so a missing message means "not yet" and not "never".
  EXPECT_EQ(ch.receiver.try_recv().status, RecvStatus::Empty);
  EXPECT_TRUE(ch.sender.send("done"));
  Received<std::string> r = ch.receiver.try_recv();
  ASSERT_EQ(r.status, RecvStatus::Message);
  EXPECT_EQ(*r.message, "done");
  // One message per channel: afterwards the sender is gone.
  EXPECT_EQ(ch.receiver.try_recv().status, RecvStatus::Disconnected);

  // The sender moves into an inner scope and dies there without sending. The receiver has to see
  // this as Disconnected, or a poller would wait forever.
  auto dropped = make_channel<int>();
  { Sender<int> gone = std::move(dropped.sender); }
  EXPECT_EQ(dropped.receiver.try_recv().status, RecvStatus::Disconnected);
}

TEST(Channel, SendingToADroppedReceiverIsNotAnError) {
  // A shared pointer as message makes leftover copies visible through its use count.
  auto ch = make_channel<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(7);
  { Receiver<std::shared_ptr<int>> gone = std::move(ch.receiver); }
  EXPECT_FALSE(ch.sender.send(value));
  EXPECT_EQ(value.use_count(), 1);  // the message was dropped, not kept in the channel
}

TEST(Worker, AThrowingBodyDisconnectsItsChannelAndIsReported) {
  // Static storage lets the handler write the text without capturing anything.
  static std::string reported;
  set_worker_failure_handler([](std::string_view what) { reported = what; });
  auto ch = make_channel<int>();
  spawn_worker([tx = std::move(ch.sender)]() mutable {
    throw std::runtime_error("broken input");
    tx.send(1);
  });
  // Polling also consumes whatever it finds, but a disconnected channel stays disconnected, so the
  // next call can check the state again.
  ASSERT_TRUE(poll_until([&] { return ch.receiver.try_recv().status != RecvStatus::Empty; }, 60s));
  EXPECT_EQ(ch.receiver.try_recv().status, RecvStatus::Disconnected);
  // The text is read only after the worker has ended, which keeps the read from racing the
  // handler.
  ASSERT_TRUE(test::wait_for_workers());
  EXPECT_EQ(reported, "broken input");
  // The handler is shared by the whole process and would otherwise stay set for later tests.
  set_worker_failure_handler(nullptr);
}

TEST(Worker, IsCountedUntilItsStateIsReleased) {
  auto gate = std::make_shared<test::Gate>();
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  // The closure takes over the only strong reference, so the weak pointer expires exactly when the
  // worker's state is destroyed.
  auto rx = test::gated_worker<int>(gate, [held = std::move(held)] { return *held; });
  // Other workers may be running as well, so only a lower bound is certain while the gate is
  // closed.
  EXPECT_GE(running_worker_count(), 1u);
  gate->open();
  ASSERT_TRUE(test::wait_for_workers());
  EXPECT_TRUE(watch.expired());  // the snapshot is gone once the worker no longer counts
  // The result outlives the worker, since it waits in the channel.
  EXPECT_EQ(*rx.try_recv().message, 1);
}

}  // namespace
}  // namespace kv
