// One window per user: a real second start hands over to the first instance and ends; the
// first instance takes only well-formed messages of its own user.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/poll_until.h"
#include "main/single_instance.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::TempDir;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    names = instance_names();
  }
  // The program started as another instance: no display, private folders.
  std::unique_ptr<ChildProcess> start_program(std::vector<std::string> args = {}) {
    args.insert(args.begin(), KV_PROGRAM_PATH);
    return std::make_unique<ChildProcess>(
        args, std::vector<std::pair<std::string, std::optional<std::string>>>{
                  {"XDG_RUNTIME_DIR", runtime.path().string()},
                  {"KELVORA_HOME", home.path().string()},
                  {"XDG_DATA_HOME", (home.path() / "share").string()},
                  {"DISPLAY", std::nullopt},
                  {"WAYLAND_DISPLAY", std::nullopt}});
  }
  // One raw exchange with the listening socket: the answer, empty when none came.
  std::string exchange(std::string_view message) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, names.socket_name.data(), names.socket_name.size());
    const auto len =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + names.socket_name.size());
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(fd, SHUT_WR);
      char buf[64];
      ssize_t n = 0;
      while ((n = ::recv(fd, buf, sizeof(buf), 0)) > 0)
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
  }

  TempDir runtime;
  TempDir home;
  InstanceNames names;
  std::atomic<int> wakes{0};
};

TEST_F(SingleInstanceTest, NamesCarryTheUserAndTheLockFolder) {
  EXPECT_EQ(names.lock_file, runtime.path() / "kelvora-single-instance-v1.lock");
  EXPECT_TRUE(names.socket_name.starts_with("kelvora-single-instance-v1-" +
                                            std::to_string(::geteuid()) + "-"));
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);  // not absolute: the private temp folder
  const InstanceNames fallback = instance_names();
  EXPECT_EQ(fallback.lock_file.parent_path().filename(), "kelvora-" + std::to_string(::geteuid()));
  EXPECT_NE(fallback.socket_name, names.socket_name);
}

TEST_F(SingleInstanceTest, ASecondStartHandsOverAndEnds) {
  auto server = InstanceServer::try_lock(names);
  ASSERT_TRUE(server);
  EXPECT_FALSE(InstanceServer::try_lock(names));  // the lock is held
  ASSERT_TRUE(server->listen([this] { ++wakes; }));

  auto second = start_program();
  ASSERT_TRUE(second->started());
  EXPECT_EQ(second->wait(20s), 0) << second->error_output();
  EXPECT_TRUE(poll_until([&] { return wakes.load() == 1; }, 5s));
  EXPECT_EQ(server->take(), std::vector<Activation>{Activation{}});

  // With "--new-window" (or a path) it opens its own window instead: here it has no display.
  auto own = start_program({"--new-window"});
  EXPECT_EQ(own->wait(20s), 1);
  EXPECT_NE(own->error_output().find("Error: cannot open a window"), std::string::npos)
      << own->error_output();
  EXPECT_TRUE(server->take().empty());
}

TEST_F(SingleInstanceTest, NoAnswerWithinASecondStartsNormally) {
  auto server = InstanceServer::try_lock(names);  // holds the lock but never listens
  ASSERT_TRUE(server);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(send_activation(names, Activation{}));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, kActivateRetry);  // tried twice

  // A first instance that takes the connection but never answers (hung): after a second.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, names.socket_name.data(), names.socket_name.size());
  const auto len =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + names.socket_name.size());
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_FALSE(send_activation(names, Activation{}));
  const auto waited = std::chrono::steady_clock::now() - t1;
  EXPECT_GE(waited, kActivateTimeout - 10ms);
  EXPECT_LT(waited, kActivateTimeout + 500ms);

  auto second = start_program();
  EXPECT_EQ(second->wait(20s), 1);  // went on to open a window of its own
  EXPECT_NE(second->error_output().find("Error: cannot open a window"), std::string::npos)
      << second->error_output();
  ::close(silent);
}

TEST_F(SingleInstanceTest, OnlyWellFormedMessagesOfTheOwnUserAreTaken) {
  auto server = InstanceServer::try_lock(names);
  ASSERT_TRUE(server);
  ASSERT_TRUE(server->listen([this] { ++wakes; }));
  EXPECT_EQ(exchange("activate\n/work/boards/rev2.zip"), "ok\n");
  EXPECT_EQ(exchange("activate please"), "");
  EXPECT_EQ(exchange("activate\n"), "");
  EXPECT_EQ(exchange("activate\n" + std::string(4097, 'a')), "");  // over the cap
  EXPECT_EQ(exchange(std::string("activate\n/a\0b", 13)), "");
  EXPECT_TRUE(poll_until([&] { return wakes.load() == 1; }, 5s));
  EXPECT_EQ(server->take(),
            std::vector<Activation>{Activation{std::filesystem::path("/work/boards/rev2.zip")}});
  EXPECT_TRUE(send_activation(names, Activation{std::filesystem::path("/p")}));

  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to be played";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setuid(65534) != 0) ::_exit(2);
    ::_exit(exchange("activate").empty() ? 0 : 1);  // a stranger gets no answer
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server->take(), std::vector<Activation>{Activation{std::filesystem::path("/p")}});
}

}  // namespace
}  // namespace kv
