// Two windows of the program are two processes on one data folder. Every change either of
// them makes must survive the other's, and a reader must only ever find complete documents.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "store/experience_file.h"
#include "store/layer_colours.h"
#include "store/recent_folders.h"
#include "store_test_util.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr int kCycles = 200;

std::string recent_path(char tag, int i) { return fmt::format("/jobs/{}/{}", tag, i); }
std::string colour_key(char tag, int i) { return fmt::format("{}:{}", tag, i); }
double entry_width(int i) { return 1.0 + 0.02 * i; }
double entry_height(char tag) { return tag == 'A' ? 1.0 : 2.0; }

// One window: kCycles times it stores a pad in the library, pushes a folder and sets a
// colour, each time from its own stale copy, as a window that never reloads would. Every
// merged recent list it gets back goes to `log`, one line of tab-separated paths.
int run_window(char tag, const fs::path& log) {
  std::ofstream out(log);
  std::vector<ExperienceEntry> library;
  RecentFolders recent;
  LayerColourMap colours;
  const PolygonSet outline;  // small entries: every change reads and writes the whole file
  for (int i = 0; i < kCycles; ++i) {
    PadRecord pad;
    pad.width = entry_width(i);
    pad.height = entry_height(tag);
    auto stored = store_experience_pads(library, {{pad, outline}}, fmt::format("{}{}", tag, i));
    auto pushed = push_recent_folder(recent, recent_path(tag, i));
    auto coloured =
        change_layer_colour(colours, colour_key(tag, i),
                            Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(tag), 0});
    const std::string* texts[] = {stored ? &stored->warning : &stored.error(),
                                  pushed ? &pushed->warning : &pushed.error(),
                                  coloured ? &coloured->warning : &coloured.error()};
    for (const std::string* e : texts) {
      if (!e->empty()) {
        std::fprintf(stderr, "window %c, cycle %d: %s\n", tag, i, e->c_str());
        return 2;
      }
    }
    if (recent.empty() || recent.front() != recent_path(tag, i)) return 3;
    for (std::size_t k = 0; k < recent.size(); ++k) out << (k ? "\t" : "") << recent[k].string();
    out << '\n';
  }
  return out.good() ? 0 : 4;
}

std::vector<std::vector<std::string>> read_log(const fs::path& log) {
  std::vector<std::vector<std::string>> lists;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> list;
    std::stringstream ss(line);
    for (std::string p; std::getline(ss, p, '\t');) list.push_back(p);
    lists.push_back(std::move(list));
  }
  return lists;
}

// The recent lists the two windows got back are consistent with one order of all pushes:
// each is its own push followed by the first nine of exactly one earlier list, no earlier
// list is continued twice (two pushes built on one list means one of them was lost), and
// following the lists back from the last one reaches every push.
void expect_one_order(const std::vector<std::vector<std::string>>& lists,
                      const RecentFolders& final_list) {
  std::map<std::string, const std::vector<std::string>*> by_front;
  for (const auto& l : lists) {
    ASSERT_FALSE(l.empty());
    ASSERT_TRUE(by_front.emplace(l.front(), &l).second) << "pushed twice: " << l.front();
  }
  std::set<std::string> continued;
  int firsts = 0;
  for (const auto& l : lists) {
    if (l.size() == 1) {
      ++firsts;
      continue;
    }
    const auto before = by_front.find(l[1]);
    ASSERT_NE(before, by_front.end()) << l[1];
    const auto& prev = *before->second;
    const std::vector<std::string> expected(prev.begin(),
                                            prev.begin() + std::min<std::size_t>(prev.size(), 9));
    EXPECT_EQ(std::vector<std::string>(l.begin() + 1, l.end()), expected) << l.front();
    EXPECT_TRUE(continued.insert(l[1]).second) << "two pushes built on the list of " << l[1];
  }
  EXPECT_EQ(firsts, 1);
  // The last push is the one nobody continued; the file holds its list.
  std::vector<std::string> last;
  for (const auto& l : lists)
    if (!continued.contains(l.front())) last = l;
  std::vector<std::string> file;
  for (const auto& p : final_list) file.push_back(p.string());
  EXPECT_EQ(file, last);
  std::size_t chain = 0;
  for (const std::vector<std::string>* l = by_front.at(last.front());; l = by_front.at((*l)[1])) {
    ++chain;
    if (l->size() == 1) break;
  }
  EXPECT_EQ(chain, lists.size());
}

TEST(ConcurrentChanges, TwoWindowsLoseNoUpdateAndReadersSeeWholeFiles) {
  ::alarm(300);  // a lock that is never released ends the program instead of hanging it
  // In memory where the system has it: 1,200 changes with two fsyncs each would otherwise
  // take seconds on a disk shared with a busy build, and locking and renaming behave alike.
  std::error_code ec;
  const fs::path shm =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  test::TempDir folder(shm);
  test::ScopedEnv home("KELVORA_HOME", (folder / "data").string());
  test::TempDir logs;
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> windows;
  for (char tag : {'A', 'B'}) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(run_window(tag, logs / std::string(1, tag)));
    ASSERT_GT(pid, 0);
    windows.push_back(pid);
  }
  // Meanwhile a third reader reads the files without any lock: each must be whole.
  int reads = 0;
  int broken = 0;
  const auto check = [&](const fs::path& p, auto parse) {
    if (!fs::exists(p)) return;
    ++reads;
    if (!parse(test::read_text(p))) ++broken;
  };
  for (int running = 2; running > 0;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // leave the windows the CPU
    check(experience_library_path(), experience_library_from_json);
    check(recent_folders_path(), recent_folders_from_json);
    check(layer_colours_path(), layer_colours_from_json);
    for (pid_t& pid : windows) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "window status " << status;
        pid = 0;
        --running;
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::alarm(0);
  std::printf(
      "%d changes of each of three documents by two processes: %.2f s, %d reads meanwhile\n",
      2 * kCycles, seconds, reads);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(broken, 0);

  // Library: all 400 entries, none lost.
  auto library = load_experience_library();
  EXPECT_TRUE(library.warning.empty()) << library.warning;
  EXPECT_EQ(library.value.size(), 2u * kCycles);
  std::set<std::string> notes;
  for (const ExperienceEntry& e : library.value) notes.insert(e.note);
  for (char tag : {'A', 'B'})
    for (int i = 0; i < kCycles; ++i) EXPECT_TRUE(notes.contains(fmt::format("{}{}", tag, i)));

  // Colours: all 400 keys with their colours.
  auto colours = load_layer_colours();
  EXPECT_TRUE(colours.warning.empty()) << colours.warning;
  EXPECT_EQ(colours.value.size(), 2u * kCycles);
  for (char tag : {'A', 'B'}) {
    for (int i = 0; i < kCycles; ++i) {
      const auto it = colours.value.find(colour_key(tag, i));
      ASSERT_NE(it, colours.value.end()) << colour_key(tag, i);
      EXPECT_EQ(it->second, (Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(tag), 0}));
    }
  }

  // Recent list: all 400 pushes in one order.
  auto lists = read_log(logs / "A");
  for (auto& l : read_log(logs / "B")) lists.push_back(std::move(l));
  ASSERT_EQ(lists.size(), 2u * kCycles);
  auto recent = load_recent_folders();
  EXPECT_TRUE(recent.warning.empty()) << recent.warning;
  expect_one_order(lists, recent.value);

  // Nothing left over: no temporary file, nothing kept aside.
  for (const auto& e : fs::directory_iterator(folder / "data")) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(name.find(".bad-"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace kv
