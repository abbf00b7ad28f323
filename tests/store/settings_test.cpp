#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "store/experience_file.h"
#include "store/layer_colours.h"
#include "store/recent_folders.h"
#include "store/ui_prefs.h"
#include "store_test_util.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(UiPrefsFile, MissingKeysTakeDefaultsAndTheWriterIsExact) {
  test::ScratchDataDir data;
  auto missing = load_ui_prefs();
  EXPECT_EQ(missing.value, UiPrefs{});
  EXPECT_TRUE(missing.warning.empty());

  test::write_text(data.path() / "ui_prefs.json", R"({"show_fps": true, "Show_Left": false})");
  auto loaded = load_ui_prefs();
  EXPECT_TRUE(loaded.warning.empty()) << loaded.warning;
  EXPECT_EQ(loaded.value, (UiPrefs{true, true, true, true, false}));
  EXPECT_EQ(test::count_files_starting(data.path(), "."), 0);  // a load writes nothing

  UiPrefs p;
  p.show_right = false;
  p.window_maximized = true;
  ASSERT_TRUE(save_ui_prefs(p));
  EXPECT_EQ(test::read_text(data.path() / "ui_prefs.json"), R"({
  "show_left": true,
  "show_right": false,
  "show_rulers": true,
  "show_fps": false,
  "window_maximized": true
})");
  EXPECT_EQ(load_ui_prefs().value, p);

  // A save that cannot be done says so.
  fs::remove_all(data.path());
  test::write_text(data.path(), "a file where the data directory should be");
  EXPECT_FALSE(save_ui_prefs(p));
  EXPECT_FALSE(save_layer_colours({}));
  RecentFolders recent;
  EXPECT_FALSE(push_recent_folder(recent, "/a"));
  EXPECT_EQ(recent, RecentFolders{"/a"});  // the list in memory still changes
}

// Each window sets only its own preference; the others keep what the file holds.
TEST(UiPrefsFile, APreferenceChangeKeepsWhatOtherWindowsSet) {
  test::ScratchDataDir data;
  UiPrefs a, b;
  ASSERT_TRUE(set_ui_pref(a, UiPref::ShowFps, true));
  ASSERT_TRUE(set_ui_pref(b, UiPref::ShowRulers, false));
  ASSERT_TRUE(set_ui_pref(a, UiPref::WindowMaximized, true));
  const UiPrefs both{true, true, false, true, true};
  EXPECT_EQ(a, both);
  EXPECT_EQ(load_ui_prefs().value, both);
  EXPECT_EQ(b, (UiPrefs{true, true, false, true, false}));  // as the file was after its change
}

// While another window holds a document's lock, a load does not wait for it (and leaves a
// bad file where it is), and a change waits until the lock is free.
TEST(StoreDocuments, AHeldLockDelaysAChangeButNotALoad) {
  test::ScratchDataDir data;
  test::write_text(ui_prefs_path(), "{broken");
  FileLock other = FileLock::try_acquire(document_lock_path(ui_prefs_path()));
  ASSERT_TRUE(other.held());
  const auto start = std::chrono::steady_clock::now();
  auto loaded = load_ui_prefs();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(loaded.value, UiPrefs{});
  EXPECT_NE(loaded.warning.find("暂时无法改名保存"), std::string::npos) << loaded.warning;
  EXPECT_EQ(test::read_text(ui_prefs_path()), "{broken");

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other = FileLock();
  });
  UiPrefs prefs;
  auto changed = set_ui_pref(prefs, UiPref::ShowFps, true);
  release.join();
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_NE(changed->warning.find("ui_prefs.json.bad-"), std::string::npos) << changed->warning;
  EXPECT_TRUE(load_ui_prefs().value.show_fps);
}

// A document that cannot be used is renamed aside before anything can overwrite it.
TEST(StoreDocuments, AnUnreadableDocumentIsKeptAsideWithAWarning) {
  test::ScratchDataDir data;
  struct Case {
    const char* file;
    std::string content;
  };
  const Case cases[] = {
      {"ui_prefs.json", R"({"show_left": "yes"})"},
      {"ui_prefs.json", "\xEF\xBB\xBF{}"},  // byte-order mark
      {"ui_prefs.json", "{\"show_left\": true} {}"},
      {"layer_colors.json", R"({"Paste:Top": [256, 0, 0]})"},
      {"layer_colors.json", R"({"Paste:Top": [255, 0]})"},
      {"recent_folders.json", R"(["/a", 5])"},
      {"recent_folders.json", "[\"/a\xFF\"]"},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    fs::remove_all(data.path());
    const fs::path path = data.path() / c.file;
    test::write_text(path, c.content);
    std::string warning;
    const std::string name = c.file;
    if (name == "ui_prefs.json") {
      auto r = load_ui_prefs();
      EXPECT_EQ(r.value, UiPrefs{});
      warning = r.warning;
      ASSERT_TRUE(save_ui_prefs(r.value));
    } else if (name == "layer_colors.json") {
      auto r = load_layer_colours();
      EXPECT_TRUE(r.value.empty());
      warning = r.warning;
      ASSERT_TRUE(save_layer_colours({{"Copper:Top", {1, 2, 3}}}));
    } else {
      auto r = load_recent_folders();
      EXPECT_TRUE(r.value.empty());
      warning = r.warning;
      ASSERT_TRUE(save_recent_folders({"/b"}));
    }
    EXPECT_NE(warning.find(c.file), std::string::npos) << warning;
    EXPECT_NE(warning.find(".bad-"), std::string::npos) << warning;
    // The bad file survives the next save, next to the new document.
    int kept = 0;
    for (const auto& e : fs::directory_iterator(data.path())) {
      const std::string n = e.path().filename().string();
      if (n.starts_with(name + ".bad-")) {
        ++kept;
        EXPECT_EQ(test::read_text(e.path()), c.content);
      }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(fs::exists(path));
  }
  // Twice in the same second: both kept.
  fs::remove_all(data.path());
  test::write_text(data.path() / "ui_prefs.json", "x");
  EXPECT_FALSE(load_ui_prefs().warning.empty());
  test::write_text(data.path() / "ui_prefs.json", "y");
  EXPECT_FALSE(load_ui_prefs().warning.empty());
  EXPECT_EQ(test::count_files_starting(data.path(), "ui_prefs.json.bad-"), 2);
}

// A document of the data directory that is a link to a regular file is changed through it:
// the file it points to is replaced in one step and the link stays. A link to anything else
// is a bad document (kept aside on the next change, as any), and a save through such a link
// to a user's file is refused.
TEST(StoreDocuments, LinkedDocumentsAreChangedThroughTheirTarget) {
  test::ScratchDataDir data;
  test::TempDir elsewhere;
  const fs::path target = elsewhere / "shared_colours.json";
  test::write_text(target, R"({"Paste:Top": [1, 2, 3]})");
  fs::create_directories(data.path());
  fs::create_symlink(target, layer_colours_path());
  LayerColourMap colours;
  ASSERT_TRUE(change_layer_colour(colours, "Copper:Top", Rgb{4, 5, 6}));
  EXPECT_EQ(colours.size(), 2u);
  EXPECT_TRUE(fs::is_symlink(layer_colours_path()));
  EXPECT_EQ(*layer_colours_from_json(test::read_text(target)), colours);

  fs::create_symlink("/dev/null", recent_folders_path());
  RecentFolders recent;
  auto pushed = push_recent_folder(recent, "/a");
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_NE(pushed->warning.find("不是普通文件（字符设备）"), std::string::npos) << pushed->warning;
  EXPECT_FALSE(fs::is_symlink(recent_folders_path()));
  EXPECT_EQ(load_recent_folders().value, RecentFolders{"/a"});

  ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
  fs::create_symlink(elsewhere / "pipe", elsewhere / "export.json");
  auto exported = write_experience_library(elsewhere / "export.json", {});
  ASSERT_FALSE(exported);
  EXPECT_NE(exported.error().find("目标不是普通文件，未保存"), std::string::npos)
      << exported.error();
  EXPECT_TRUE(fs::is_fifo(elsewhere / "pipe"));
}

TEST(LayerColours, KeysOfLayersAndInnerCopper) {
  struct Case {
    LayerKind kind;
    LayerSide side;
    const char* file;
    const char* key;
  };
  const Case cases[] = {
      {LayerKind::Paste, LayerSide::Top, "board.gtp", "Paste:Top"},
      {LayerKind::Copper, LayerSide::Bottom, "board.gbl", "Copper:Bottom"},
      {LayerKind::Outline, LayerSide::None, "board.gko", "Outline:None"},
      {LayerKind::DrillDrawing, LayerSide::Top, "x", "DrillDrawing:Top"},
      {LayerKind::Copper, LayerSide::Inner, "/cam/board.g3", "Copper:Inner:L3"},
      {LayerKind::Copper, LayerSide::Inner, "board.gbr", "Copper:Inner:L1"},
      {LayerKind::Copper, LayerSide::Inner, "board.g10", "Copper:Inner:L10"},
      {LayerKind::Copper, LayerSide::Inner, "board.g02", "Copper:Inner:L2"},
      {LayerKind::Copper, LayerSide::Inner, "board.gp1", "Copper:Inner:L1"},
      {LayerKind::Copper, LayerSide::Inner, "board.g2l", "Copper:Inner:L1"},
      {LayerKind::Copper, LayerSide::Inner, "board.G4", "Copper:Inner:L4"},
      {LayerKind::Copper, LayerSide::Inner, "inner2", "Copper:Inner:L1"},
      {LayerKind::Copper, LayerSide::Inner, ".g5", "Copper:Inner:L1"},
      {LayerKind::Copper, LayerSide::Inner, "in.g5/layer", "Copper:Inner:L1"},
      {LayerKind::Copper, LayerSide::Inner, "a.g99999999999999999999", "Copper:Inner:L1"},
  };
  for (const Case& c : cases) EXPECT_EQ(layer_colour_key(c.kind, c.side, c.file), c.key) << c.file;
}

TEST(LayerColours, FileIsWrittenSortedAndReadBack) {
  test::ScratchDataDir data;
  const LayerColourMap m = {{"StencilAperture:Top", {255, 0, 16}},
                            {"Copper:Inner:L2", {0, 128, 255}}};
  ASSERT_TRUE(save_layer_colours(m));
  EXPECT_EQ(test::read_text(data.path() / "layer_colors.json"), R"({
  "Copper:Inner:L2": [
    0,
    128,
    255
  ],
  "StencilAperture:Top": [
    255,
    0,
    16
  ]
})");
  auto back = load_layer_colours();
  EXPECT_TRUE(back.warning.empty());
  EXPECT_EQ(back.value, m);
  EXPECT_EQ(*layer_colours_from_json("{}"), LayerColourMap{});
  EXPECT_EQ(layer_colours_from_json(R"({"a": [1, 2, 3, 4]})").error(),
            "trailing characters at line 1 column 17");
  EXPECT_EQ(layer_colours_from_json(R"({"a": [1, 2.0, 3]})").error(),
            "invalid type: floating point `2.0`, expected u8 at line 1 column 13");
}

TEST(RecentFolders, PushMovesToTheFrontAndKeepsTen) {
  test::ScratchDataDir data;
  RecentFolders list = {"/a", "/b", "/c", "/d"};
  ASSERT_TRUE(save_recent_folders(list));  // a push changes the list the file holds
  ASSERT_TRUE(push_recent_folder(list, "/c"));
  EXPECT_EQ(list, (RecentFolders{"/c", "/a", "/b", "/d"}));
  // No case folding, no separator normalisation.
  ASSERT_TRUE(push_recent_folder(list, "/C"));
  ASSERT_TRUE(push_recent_folder(list, "/a/"));
  EXPECT_EQ(list.size(), 6u);

  list.clear();
  for (int i = 1; i <= 11; ++i) ASSERT_TRUE(push_recent_folder(list, "/f" + std::to_string(i)));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/f11");
  EXPECT_EQ(list.back(), "/f2");
  EXPECT_EQ(load_recent_folders().value, list);

  // A hand-edited list of 12 stays 12 until the next push; saving writes only ten.
  std::string twelve = "[";
  for (int i = 1; i <= 12; ++i) twelve += (i > 1 ? ", \"/h" : "\"/h") + std::to_string(i) + "\"";
  test::write_text(data.path() / "recent_folders.json", twelve + "]");
  auto loaded = load_recent_folders();
  EXPECT_EQ(loaded.value.size(), 12u);
  ASSERT_TRUE(save_recent_folders(loaded.value));
  EXPECT_EQ(load_recent_folders().value.size(), 10u);
  ASSERT_TRUE(push_recent_folder(loaded.value, "/new"));
  EXPECT_EQ(loaded.value.size(), 10u);
  EXPECT_EQ(loaded.value[1], "/h1");

  // Paths that are not UTF-8 are written with replacement characters.
  ASSERT_TRUE(save_recent_folders({"/x\xFFy", "/板卡"}));
  EXPECT_EQ(test::read_text(data.path() / "recent_folders.json"),
            "[\n  \"/x\xEF\xBF\xBDy\",\n  \"/板卡\"\n]");
  ASSERT_TRUE(save_recent_folders({}));
  EXPECT_EQ(test::read_text(data.path() / "recent_folders.json"), "[]");
}

}  // namespace
}  // namespace kv
