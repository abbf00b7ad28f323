#include "platform/atomic_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  // Pieces are written one after another, empty ones included.
  const std::vector<std::string> pieces{"head,", "", std::string(70000, 'x'), ",tail"};
  ASSERT_TRUE(write_file_atomic(file, pieces));
  EXPECT_EQ(test::read_file(file), "head," + std::string(70000, 'x') + ",tail");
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

// A link to a regular file is saved through: the file it points to is replaced and the link
// stays. A link to anything else is refused and nothing is touched.
TEST_F(AtomicFile, LinksAreFollowedOnlyToRegularFiles) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "doc.json") << "old";
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");
  fs::create_symlink(dir_ / "real" / "doc.json", dir_ / "to_file");
  fs::create_symlink("to_file", dir_ / "to_link");  // relative, through a second link
  fs::create_symlink("/dev/null", dir_ / "to_device");
  fs::create_symlink(dir_ / "pipe", dir_ / "to_pipe");
  fs::create_symlink(dir_ / "folder", dir_ / "to_folder");
  fs::create_symlink(dir_ / "gone" / "doc.json", dir_ / "dangling");

  for (const char* link : {"to_file", "to_link"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(write_file_atomic(dir_ / link, std::string("new ") + link));
    EXPECT_TRUE(fs::is_symlink(dir_ / link));
    EXPECT_EQ(test::read_file(dir_ / "real" / "doc.json"), std::string("new ") + link);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), {}), 1);  // no temporary file
  }
  struct Refused {
    const char* link;
    const char* text;
  };
  for (const Refused& r : {Refused{"to_device", "目标不是普通文件，未保存"},
                           Refused{"to_pipe", "目标不是普通文件，未保存"},
                           Refused{"to_folder", "目标不是普通文件，未保存"},
                           Refused{"dangling", "目标不存在，未保存"}}) {
    SCOPED_TRACE(r.link);
    const auto res = write_file_atomic(dir_ / r.link, "data");
    ASSERT_FALSE(res);
    EXPECT_NE(res.error().find(r.text), std::string::npos) << res.error();
    EXPECT_NE(res.error().find(r.link), std::string::npos) << res.error();
    EXPECT_TRUE(fs::is_symlink(dir_ / r.link));
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
  EXPECT_EQ(entries(), 9u);  // nothing was created beside them
}

// Temporary files of a target whose writer no longer runs are removed by the next write;
// everything else stays.
TEST_F(AtomicFile, StaleTemporaryFilesOfDeadWritersAreRemoved) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead);
  const std::string me = std::to_string(::getpid());
  const auto touch = [&](const std::string& name) { std::ofstream(dir_ / name) << "part"; };
  touch(".x.json." + d + ".0.tmp");                            // removed
  touch(".x.json." + d + ".17.tmp");                           // removed
  touch(".x.json." + me + ".3.tmp");                           // this process is alive
  touch(".x.json.1.0.tmp");                                    // so is process 1
  touch(".y.json." + d + ".0.tmp");                            // another file's
  touch(".x.json." + d + ".tmp");                              // not the pattern
  touch("x.json." + d + ".0.tmp");                             // not hidden: not ours
  fs::create_directories(dir_ / (".x.json." + d + ".1.tmp"));  // not a regular file

  ASSERT_TRUE(write_file_atomic(dir_ / "x.json", "new"));
  EXPECT_FALSE(fs::exists(dir_ / (".x.json." + d + ".0.tmp")));
  EXPECT_FALSE(fs::exists(dir_ / (".x.json." + d + ".17.tmp")));
  EXPECT_EQ(entries(), 7u);  // x.json and the six that stay
  EXPECT_EQ(remove_stale_temp_files(dir_ / "y.json"), 1u);
  EXPECT_EQ(remove_stale_temp_files(dir_ / "y.json"), 0u);
}

}  // namespace
}  // namespace kv
