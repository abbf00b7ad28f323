/*
 * Checks that acquiring a file lock waits for its holder up to a time limit and refuses a lock
 * file that is a link, and how byte counts are worded in messages.
 */
#include "platform/fs.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FileLockWait, WaitsForTheHolderAndGivesUpAfterTheTimeOut) {
  const fs::path dir = fs::temp_directory_path() / ("kv_lock_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / ".doc.lock";
  {
    FileLock held = FileLock::try_acquire(file);
    ASSERT_TRUE(held.held());
    const auto start = std::chrono::steady_clock::now();
    // The lock must conflict even between two objects of one process, as here.
    auto waited = FileLock::acquire(file, 100ms);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().code, std::errc::resource_unavailable_try_again);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    // Released while another waits: that one gets it.
    std::thread release([&] {
      std::this_thread::sleep_for(50ms);
      // Assigning an empty lock gives up the old one; the main thread leaves held alone until the
      // join.
      held = FileLock();
    });
    auto got = FileLock::acquire(file, 5s);
    release.join();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_TRUE(got->held());
  }
  // A lock file that is a link is never used.
  fs::create_symlink(file, dir / ".link.lock");
  auto refused = FileLock::acquire(dir / ".link.lock", 10ms);
  ASSERT_FALSE(refused);
  // A refusal must be distinguishable from a time out, which would invite another try.
  EXPECT_NE(refused.error().code, std::errc::resource_unavailable_try_again);
  fs::remove_all(dir);
}

TEST(ByteSizes, AsShownInMessages) {
  EXPECT_EQ(format_byte_size(0), "0 字节");
  EXPECT_EQ(format_byte_size(1023), "1023 字节");
  EXPECT_EQ(format_byte_size(1536), "1.5 KiB");
  EXPECT_EQ(format_byte_size(std::uint64_t{64} << 20), "64 MiB");
  // One byte off a round value, so the exact count is shown instead of a rounded 64 MiB.
  EXPECT_EQ(format_byte_size((std::uint64_t{64} << 20) + 1), "67108865 字节");
  EXPECT_EQ(format_byte_size(std::uint64_t{2} << 30), "2 GiB");
}

}  // namespace
}  // namespace kv
