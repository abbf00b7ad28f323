#include "platform/atomic_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kv_atomic_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(AtomicFile, CreatesAndReplacesWholeFilesWithoutLeftovers) {
  const fs::path file = dir_ / "报告.csv";
  const std::string bytes("a\0b\xEF\xBB\xBF", 6);
  ASSERT_TRUE(write_file_atomic(file, bytes));
  EXPECT_EQ(test::read_file(file), bytes);
  ASSERT_TRUE(write_file_atomic(file, "short"));
  EXPECT_EQ(test::read_file(file), "short");
  ASSERT_TRUE(write_file_atomic(file, ""));
  EXPECT_EQ(test::read_file(file), "");
  EXPECT_EQ(entries(), 1u);  // no temporary file left next to it
}

TEST_F(AtomicFile, FailureNamesThePathAndLeavesNothingBehind) {
  const fs::path missing = dir_ / "no_such_folder" / "x.csv";
  const auto r = write_file_atomic(missing, "data");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("x.csv"), std::string::npos);
  // A folder in the way of the target: the rename fails, the folder and its content stay.
  fs::create_directories(dir_ / "taken" / "inner");
  EXPECT_FALSE(write_file_atomic(dir_ / "taken", "data"));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace kv
