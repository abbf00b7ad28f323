// Saves that die half-way or run out of room must leave the previous file as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "store/project.h"
#include "store_test_util.h"

namespace kv {
namespace {

StencilProject big_project() {
  StencilProject p;
  p.gerberFolder = "/boards/big";
  for (int id = 1; id <= 200; ++id) {
    p.edits.top_overrides[id] = {{{0.1 * id, 0}, {0.1 * id + 1, 0}, {0.1 * id + 1, 1}}};
  }
  return p;
}

// Runs `save` in a child process whose files may not grow beyond 2 KiB: the write of a larger
// document is cut off there. With `die` the child is killed by the signal the system sends,
// as by a crash in the middle of the write; otherwise the signal is ignored and the write
// fails like on a full disk. Returns the child's wait status.
template <class Save>
int run_limited(bool die, Save save) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    rlimit size{2048, 2048};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, die ? SIG_DFL : SIG_IGN);
    const bool ok = save();
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(CrashSafety, AProjectSaveCutOffHalfWayLeavesTheOldFileIntact) {
  test::TempDir dir;
  const auto path = dir / "job.ovproj";
  StencilProject old;
  old.gerberFolder = "/boards/old";
  ASSERT_TRUE(save_project_json(old, path));
  const std::string before = test::read_text(path);
  ASSERT_LT(before.size(), 2048u);
  const StencilProject big = big_project();
  ASSERT_GT(project_to_json(big)->size(), 8192u);

  // Killed while writing.
  const int killed = run_limited(true, [&] { return bool(save_project_json(big, path)); });
  ASSERT_TRUE(WIFSIGNALED(killed));
  EXPECT_EQ(WTERMSIG(killed), SIGXFSZ);
  EXPECT_EQ(test::read_text(path), before);
  auto reopened = load_project_json(path);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(*reopened, old);

  // Out of room: the failure is reported and no temporary file stays behind.
  const int full = run_limited(false, [&] {
    auto res = save_project_json(big, path);
    return !res && res.error().find("job.ovproj") != std::string::npos;
  });
  ASSERT_TRUE(WIFEXITED(full));
  EXPECT_EQ(WEXITSTATUS(full), 0) << "the failed save was not reported";
  EXPECT_EQ(test::read_text(path), before);
  EXPECT_EQ(test::count_files_starting(dir.path(), ".job.ovproj."), 0)
      << "the killed run's temporary file is removed by the next save";

  // Without the limit the save goes through.
  ASSERT_TRUE(save_project_json(big, path));
  EXPECT_EQ(*load_project_json(path), big);
}

TEST(CrashSafety, AtomicWriteKeepsPermissionsAndFollowsLinks) {
  test::TempDir dir;
  const auto target = dir / "real.json";
  test::write_text(target, "old");
  std::filesystem::permissions(target, std::filesystem::perms(0600));
  std::filesystem::create_symlink(target, dir / "link.json");
  ASSERT_TRUE(write_file_atomic(dir / "link.json", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));
  // A target that is a folder is refused and stays.
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(write_file_atomic(dir / "folder", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

}  // namespace
}  // namespace kv
