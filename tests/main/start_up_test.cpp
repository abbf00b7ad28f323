// Start-up without a window: the command line, crash records, the file association files, the
// dialog and opener arguments, and the built-in icon.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/poll_until.h"
#include "app/worker.h"
#include "main/app_icon.h"
#include "main/command_line.h"
#include "main/crash_log.h"
#include "main/desktop_services.h"
#include "main/file_association.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each case gives the flag and the start path. In the fourth the missing path is passed over, `a`
// wins over `b` by coming first, and the flag counts although it stands last.
TEST(CommandLine, NewWindowAnywhereAndTheFirstExistingPath) {
  TempDir dir;
  const fs::path a = dir.write("a.ovproj", "{}");
  const fs::path b = dir.write("b/top.gtp", "x");
  struct Case {
    std::vector<std::string> args;
    CommandLine expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--new-window"}, {true, std::nullopt}},
      {{"--New-Window", "--new-window=1", ""}, {false, std::nullopt}},  // no such paths
      {{(dir.path() / "gone").string(), a.string(), b.string(), "--new-window"}, {true, a}},
      {{b.parent_path().string()}, {false, b.parent_path()}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_command_line(c.args), c.expected);

  // A relative path is taken as the absolute path it names.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const std::vector<std::string> relative{"b"};
  EXPECT_EQ(parse_command_line(relative).start_path, dir.path() / "b");
  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(before);
}

// Standard error of this process while `body` runs.
std::string capture_stderr(const std::function<void()>& body) {
  // Redirects the descriptor itself, so direct writes are caught as well as streams. The pipe is
  // read only after `body` has returned, so `body` must write no more than the pipe can hold or it
  // would block.
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fds[1], STDERR_FILENO);
  body();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fds[1]);
  // Both write ends are closed by now, the one on standard error by the second dup2. With one
  // still open, read() would never return 0 and the loop would hang.
  std::string out;
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return out;
}

// Points KELVORA_HOME at a folder of the test's own, so that each test starts without a log and
// can check it from its first byte.
class CrashLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KELVORA_HOME", home.path().c_str(), 1); }
  // Gives an empty string when there is no log.
  std::string log() const {
    std::ifstream in(home.path() / "orvanta_crash.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempDir home;
};

TEST_F(CrashLogTest, RecordsAreAppendedAndCopiedToStandardError) {
  EXPECT_EQ(crash_record("PANIC", "msg", 1700000000),
            "=== Orvanta PANIC (unix=1700000000) ===\nmsg\n\n");
  EXPECT_EQ(panic_message(panic_description("thread 7", "boom"), "0: f\n"),
            "panicked at thread 7:\nboom\n\nBacktrace:\n0: f\n");
  const std::string err = capture_stderr([] {
    write_crash_log("PANIC", "first");
    write_crash_log("GPU", "second");
  });
  const std::string text = log();
  // The records carry the current time, so only the text around it is compared. The second
  // header's position splits the log into its two records.
  const std::size_t second = text.find("=== Orvanta GPU (unix=");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("=== Orvanta PANIC (unix=")) << text;
  EXPECT_TRUE(text.substr(0, second).ends_with(") ===\nfirst\n\n")) << text;
  EXPECT_TRUE(text.ends_with(") ===\nsecond\n\n")) << text;
  // Standard error gets the same records, each followed by one more newline than in the file.
  EXPECT_EQ(err, text.substr(0, second) + "\n" + text.substr(second) + "\n");
}

TEST_F(CrashLogTest, AWorkerThatThrowsAppendsAPanicRecord) {
  install_worker_crash_records();
  // The captured text is dropped; the capture only keeps the record out of the test output.
  // Waiting inside it holds the redirection until no worker is running.
  capture_stderr([] {
    spawn_worker([] { throw std::runtime_error("the job went wrong"); });
    EXPECT_TRUE(poll_until([] { return running_worker_count() == 0; }, std::chrono::seconds(30)));
  });
  set_worker_failure_handler(nullptr);
  const std::string text = log();
  EXPECT_TRUE(text.starts_with("=== Orvanta PANIC (unix=")) << text;
  EXPECT_NE(text.find(") ===\npanicked at background job (thread "), std::string::npos) << text;
  EXPECT_NE(text.find("):\nthe job went wrong\n\nBacktrace:\n   0: "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\n"));
  // Searching from 1 passes over the header at 0, so any hit would be a second record.
  EXPECT_EQ(text.find("=== Orvanta", 1), std::string::npos);  // one record
}

// Runs `crash` in a child process with every crash handler installed; returns its log and
// the signal that ended it.
std::pair<std::string, int> crash_in_child(const fs::path& home, void (*crash)()) {
  // The crash has to happen in a child, since the signal ends the whole process. The child leaves
  // through _exit() even if `crash` returns, so it never runs on into the tests; the signal is
  // then reported as 0.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KELVORA_HOME", home.c_str(), 1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDERR_FILENO);
    install_crash_handlers();
    crash();
    ::_exit(0);
  }
  // Waiting for the child first means its log is read only once it can write no more.
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(home / "orvanta_crash.log", std::ios::binary);
  return {std::string(std::istreambuf_iterator<char>(in), {}),
          WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

TEST_F(CrashLogTest, FatalSignalsAndTerminateWriteOneRecordEach) {
  const auto [segv_log, segv] = crash_in_child(home.path(), [] { std::raise(SIGSEGV); });
  EXPECT_EQ(segv, SIGSEGV);
  EXPECT_TRUE(segv_log.starts_with("=== Orvanta PANIC (unix=")) << segv_log;
  EXPECT_NE(segv_log.find("panicked at signal (thread "), std::string::npos) << segv_log;
  EXPECT_NE(segv_log.find("SIGSEGV (invalid memory access)\n\nBacktrace:\n"), std::string::npos);
  EXPECT_TRUE(segv_log.ends_with("\n\n"));

  // Records are appended, so the first child's has to go before the second log is checked for a
  // single record.
  std::filesystem::remove(home.path() / "orvanta_crash.log");
  // An exception leaving a thread's function calls std::terminate, which ends in SIGABRT. Both
  // have a chance to write a record, and the last check allows only one.
  const auto [term_log, abrt] = crash_in_child(home.path(), [] {
    std::thread([] { throw std::logic_error("nobody caught this"); }).join();
  });
  EXPECT_EQ(abrt, SIGABRT);
  EXPECT_NE(term_log.find("panicked at std::terminate (thread "), std::string::npos) << term_log;
  EXPECT_NE(term_log.find("uncaught exception: nobody caught this\n\nBacktrace:\n"),
            std::string::npos);
  EXPECT_EQ(term_log.find("=== Orvanta", 1), std::string::npos) << "the abort wrote again";
}

TEST(FileAssociation, FilesAreWrittenOnlyWhenTheyDiffer) {
  TempDir data;
  const fs::path exe = "/opt/kelvora/bin/kelvora";
  // Returns the files it wrote, as paths relative to the data folder: all four on a first run,
  // none when their contents already match.
  const auto first = register_file_association(exe, data.path(), true);
  ASSERT_EQ(first.size(), 4u);
  const fs::path desktop = data.path() / "applications/kelvora.desktop";
  const fs::path mime = data.path() / "mime/packages/kelvora-project.xml";
  EXPECT_NE(test::read_file(desktop).find("\nExec=\"/opt/kelvora/bin/kelvora\" %f\n"),
            std::string::npos);
  EXPECT_NE(test::read_file(mime).find("<glob pattern=\"*.ovproj\"/>"), std::string::npos);
  EXPECT_NE(test::read_file(mime).find("<comment>Orvanta 工程文件</comment>"), std::string::npos);
  // The tool is not installed everywhere, so its result is checked only where it exists.
  if (std::filesystem::exists("/usr/bin/update-mime-database")) {
    EXPECT_TRUE(fs::exists(data.path() / "mime/mime.cache"));  // the database was updated
  }

  const auto stamp = fs::last_write_time(desktop);
  const auto inode_before = fs::hard_link_count(desktop);
  // Lets the clock move on, so that a rewrite would show as a different time stamp.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(register_file_association(exe, data.path(), false).empty());
  EXPECT_EQ(fs::last_write_time(desktop), stamp);
  EXPECT_EQ(fs::hard_link_count(desktop), inode_before);

  // A new program path changes the Exec line only, so the desktop entry is the one file written
  // again.
  const auto moved = register_file_association("/home/eng/apps/kelvora", data.path(), false);
  EXPECT_EQ(moved, std::vector<fs::path>{"applications/kelvora.desktop"});
  EXPECT_NE(test::read_file(desktop).find("\nExec=\"/home/eng/apps/kelvora\" %f\n"),
            std::string::npos);
}

TEST(FileAssociation, ExecValuesAreQuotedAsDesktopEntriesRequire) {
  struct Case {
    const char* exe;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/k v/kelvora", R"("/opt/k v/kelvora" %f)"},
      {"/opt/100%/kelvora", R"("/opt/100%%/kelvora" %f)"},
      {"/opt/$HOME/`x`/kelvora", R"("/opt/\\$HOME/\\`x\\`/kelvora" %f)"},
      {R"(/opt/a"b\c/kelvora)", R"("/opt/a\\"b\\\\c/kelvora" %f)"},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_value(c.exe), c.exec) << c.exe;
  // A newline would break the Exec line in two, so for such a path no files are produced at all.
  EXPECT_TRUE(association_files("/opt/new\nline/kelvora").empty());
}

TEST(DesktopServices, DialogsAndOpenersGetPlainArgumentLists) {
  FileDialog zip{
      "选择 Gerber ZIP 压缩包", {{"ZIP 压缩包", {"zip"}}, {"所有文件", {"*"}}}, "/data", ""};
  // The folder gets a trailing slash to be opened rather than selected, and "zip" is listed in
  // both cases because the patterns are case-sensitive. A window id of 0, as in the next call,
  // leaves out --attach.
  EXPECT_EQ(zenity_arguments(DialogKind::File, zip, 42),
            (std::vector<std::string>{"zenity", "--file-selection",
                                      "--title=选择 Gerber ZIP 压缩包", "--attach=42",
                                      "--filename=/data/", "--file-filter=ZIP 压缩包 | *.zip *.ZIP",
                                      "--file-filter=所有文件 | *"}));
  FileDialog save{"保存 Orvanta 工程 (.ovproj)", {}, "/work/jobs", "board_v2.ovproj"};
  EXPECT_EQ(zenity_arguments(DialogKind::Save, save, 0),
            (std::vector<std::string>{
                "zenity", "--file-selection", "--title=保存 Orvanta 工程 (.ovproj)", "--save",
                "--confirm-overwrite", "--filename=/work/jobs/board_v2.ovproj"}));
  FileDialog many{"t", {}, std::nullopt, ""};
  const auto args = zenity_arguments(DialogKind::Files, many, 0);
  EXPECT_EQ(args.back(), std::string("--separator=") + kZenitySeparator);
  EXPECT_EQ(zenity_arguments(DialogKind::Folder, many, 0).back(), "--directory");

  EXPECT_EQ(zenity_paths("/a b/c\n", false), std::vector<fs::path>{"/a b/c"});
  // With several files the paths are split at the control character \x1e, so a '|' inside a file
  // name stays part of it.
  EXPECT_EQ(zenity_paths(std::string("/x|y\x1e/z\n"), true), (std::vector<fs::path>{"/x|y", "/z"}));
  EXPECT_TRUE(zenity_paths("\n", false).empty());

  for (const char* ok : {"https://example.com/download?v=2", "HTTP://host"}) {
    EXPECT_TRUE(is_web_address(ok)) << ok;
  }
  // Beyond the scheme, a host is required, and blanks and line ends are refused. "-help" would
  // reach an opener as an option instead of an address.
  for (const char* bad : {"file:///etc/passwd", "https://", "https:///x", "-help", "javascript:x",
                          "https://a b", "http://host\n"}) {
    EXPECT_FALSE(is_web_address(bad)) << bad;
  }
}

TEST(AppIcon, PngReadsBackAsTheImage) {
  const auto& icon = app_icon_rgba();
  ASSERT_EQ(icon.size(), 16384u);
  // Rows of 64 pixels with 4 bytes each, alpha last: (32, 6) is pixel 416 and its alpha byte 1667.
  auto alpha = [&](int x, int y) { return icon[(y * 64 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);  // rounded corners are transparent
  EXPECT_EQ(alpha(32, 6), 255);
  for (const auto* image : {&app_icon_rgba(), &document_icon_rgba()}) {
    const std::string png = encode_png(*image, 64, 64);
    png_image read{};
    // libpng's simplified reader wants a zeroed struct with the version set before the first call.
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size()));
    // Set between the two calls: the first fills in the file's own format, and both the buffer
    // size and the decoded layout follow from this field.
    read.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(read.width, 64u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image->begin()));
  }
}

}  // namespace
}  // namespace kv
