/*
 * Checks how customer profiles are kept as one JSON file each in the `customers_vtwo` folder of
 * the data directory. The tests save profiles or write raw files by hand, then compare the folder
 * with what the listing functions read back. Those that touch files set up their own directory
 * first, because the calls under test take no path and find the folder through the data directory.
 * The overloads of save and delete that take a list are also checked for the list they leave with
 * the caller.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/customer_profiles.h"
#include "store_test_util.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

CustomerProfile profile(std::string name, double thickness = 0.12) {
  CustomerProfile p;
  p.name = std::move(name);
  p.spec.thickness = thickness;
  return p;
}

// Keeps the order of the list, so comparing the result with a vector checks the sorting too.
std::vector<std::string> names(const std::vector<CustomerProfile>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.name);
  return out;
}

TEST(CustomerProfiles, SanitizedFileNames) {
  struct Case {
    const char* name;
    const char* file;
  };
  // Letters, digits, `_` and `-` stay, also outside ASCII; the other characters become one `_`
  // apiece. So `a/b\c:d` gives `a_b_c_d`, and `..` gives `__`, which can no longer name the parent
  // folder.
  const Case cases[] = {
      {"华南 A-01", "华南_A-01"},
      {"A.B", "A_B"},
      {"a/b\\c:d", "a_b_c_d"},
      {"..", "__"},
      {"x_y-Z9", "x_y-Z9"},
      {"tab\there", "tab_here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.name), c.file) << c.name;
}

TEST(CustomerProfiles, SaveWritesOneFileAndListingReadsItBack) {
  test::ScratchDataDir data;
  EXPECT_TRUE(load_customer_profiles().empty());  // no folder yet
  CustomerProfile p = profile("华南 A-01", 0.1);
  ApertureRule r;
  r.id = "r1";
  r.shapes = std::vector<PadShape>{PadShape::Custom};
  p.rules = {r};
  ASSERT_TRUE(save_customer_profile(p));
  const fs::path file = data.path() / "customers_vtwo" / "华南_A-01.json";
  ASSERT_TRUE(fs::exists(file));
  const std::string text = test::read_text(file);
  // The exact start and end pin the layout: two-space indent, Chinese text unescaped, 0.1 in its
  // short form, no newline after the last brace.
  EXPECT_TRUE(
      text.starts_with("{\n  \"name\": \"华南 A-01\",\n  \"spec\": {\n    \"thickness\": 0.1,"))
      << text;
  EXPECT_TRUE(text.ends_with("      \"disabled\": false\n    }\n  ]\n}")) << text;
  EXPECT_EQ(load_customer_profiles(), std::vector<CustomerProfile>{p});

  // Saving under the same name replaces the file.
  p.spec.thickness = 0.15;
  ASSERT_TRUE(save_customer_profile(p));
  EXPECT_EQ(load_customer_profiles(), std::vector<CustomerProfile>{p});
}

TEST(CustomerProfiles, NamesThatShareAFileOrAreBlankAreRefused) {
  test::ScratchDataDir data;
  ASSERT_TRUE(save_customer_profile(profile("A B")));
  // `A B`, `A.B` and `A_B` all map to `A_B.json`. The profile saved first keeps the file, and the
  // error has to quote both names so that the clash can be understood.
  for (const char* other : {"A.B", "A_B"}) {
    auto res = save_customer_profile(profile(other, 0.2));
    ASSERT_FALSE(res) << other;
    EXPECT_NE(res.error().find("A B"), std::string::npos) << res.error();
    EXPECT_NE(res.error().find(other), std::string::npos) << res.error();
  }
  EXPECT_EQ(names(load_customer_profiles()), std::vector<std::string>{"A B"});
  EXPECT_EQ(load_customer_profiles()[0].spec.thickness, 0.12);  // not overwritten

  // The last one is the ideographic space U+3000: blank covers more than ASCII white space.
  for (const char* blank : {"", "  ", "\xE3\x80\x80"}) {
    auto res = save_customer_profile(profile(blank));
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error(), "客户方案名称不能为空");
  }
  // An empty name sanitizes to an empty string, so a save that went through would have produced
  // `.json`.
  EXPECT_FALSE(fs::exists(data.path() / "customers_vtwo" / ".json"));

  // A file of that name that is not a readable profile is kept aside, then replaced.
  test::write_text(data.path() / "customers_vtwo" / "C.json", "{broken");
  ASSERT_TRUE(save_customer_profile(profile("C")));
  EXPECT_EQ(test::count_files_starting(data.path() / "customers_vtwo", "C.json.bad-"), 1);
  EXPECT_EQ(names(load_customer_profiles()), (std::vector<std::string>{"A B", "C"}));
}

TEST(CustomerProfiles, ListingRules) {
  test::ScratchDataDir data;
  const fs::path dir = data.path() / "customers_vtwo";
  // `rest` is pasted in right after the name, so it has to bring its own leading comma.
  const auto doc = [](const std::string& name, const std::string& rest = "") {
    return "{\"name\": \"" + name + "\"" + rest + "}";
  };
  test::write_text(dir / "b.json", doc("b"));
  test::write_text(dir / "renamed.json", doc("a1"));  // listed under the name inside
  // Unknown members are ignored. Written before `y.json`, so the order of creation differs from
  // the order expected below.
  test::write_text(dir / "z.json", doc("a", R"(, "extra": {"k": [1]})"));
  test::write_text(dir / "y.json", doc("a", R"(, "spec": {"thickness": 0.2})"));
  test::write_text(dir / "中.json", doc("华"));
  // This file and the next two are passed over without a report: the extension is matched with its
  // case, has to come last and needs a stem before it.
  test::write_text(dir / "upper.JSON", doc("upper"));
  test::write_text(dir / "x.json.bak", doc("bak"));
  test::write_text(dir / ".json", doc("hidden"));
  test::write_text(dir / "bom.json", "\xEF\xBB\xBF" + doc("bom"));
  test::write_text(dir / "nullspec.json", doc("nullspec", R"(, "spec": null)"));
  test::write_text(dir / "nullrules.json", doc("nullrules", R"(, "rules": null)"));
  test::write_text(dir / "badshape.json",
                   doc("badshape", R"(, "rules": [{"shapes": ["Square"]}])"));
  test::write_text(dir / "badaction.json", doc("badaction", R"(, "rules": [{"action": "Grow"}])"));
  // A lone 0xE9 byte is not valid UTF-8, so the file is reported and not listed with a mangled
  // name.
  test::write_text(dir / "latin1.json", doc("caf\xE9"));
  fs::create_directories(dir / "folder.json");

  std::vector<std::string> skipped;
  const auto files = list_customer_profile_files(&skipped);
  std::vector<std::string> got;
  for (const auto& f : files) got.push_back(f.profile.name + "@" + f.file.filename().string());
  // Byte order of names; the two called "a" in the order of their file names.
  EXPECT_EQ(got, (std::vector<std::string>{"a@y.json", "a@z.json", "a1@renamed.json", "b@b.json",
                                           "华@中.json"}));
  EXPECT_EQ(files[0].profile.spec.thickness, 0.2);
  EXPECT_TRUE(files[1].profile.rules.empty());  // no `rules`: an empty list
  EXPECT_EQ(skipped.size(), 7u);  // bom, nullspec, nullrules, badshape, badaction, latin1, folder

  // Deleting removes every file holding the name.
  auto removed = delete_customer_profile("a");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 2u);
  EXPECT_FALSE(fs::exists(dir / "y.json"));
  // With both files gone, a second delete is an error, not a success with a count of 0.
  EXPECT_FALSE(delete_customer_profile("a"));
  EXPECT_EQ(names(load_customer_profiles()), (std::vector<std::string>{"a1", "b", "华"}));
}

// A profile file without a name is a bad file, never a profile: it is left out of the list
// and kept aside when the profile of its file name is saved, which it no longer blocks.
TEST(CustomerProfiles, AProfileWithoutANameIsKeptAsideAndBlocksNothing) {
  test::ScratchDataDir data;
  const fs::path dir = data.path() / "customers_vtwo";
  for (const std::string text : {"{}", R"({"name": ""})", R"({"name": " ", "rules": []})"}) {
    SCOPED_TRACE(text);
    // Without a fresh folder the file kept aside in the previous pass would still be there, and
    // `kept` would reach 2.
    fs::remove_all(dir);
    test::write_text(dir / "x.json", text);
    std::vector<std::string> skipped;
    EXPECT_TRUE(list_customer_profile_files(&skipped).empty());
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("客户方案没有名称"), std::string::npos) << skipped[0];

    std::vector<CustomerProfile> list;
    auto saved = save_customer_profile(list, profile("x"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_NE(saved->warning.find("已改名保存为“x.json.bad-"), std::string::npos) << saved->warning;
    EXPECT_EQ(names(list), std::vector<std::string>{"x"});
    int kept = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename().string().starts_with("x.json.bad-")) {
        ++kept;
        // Keeping aside must preserve the content exactly, so the user can still repair it by
        // hand.
        EXPECT_EQ(test::read_text(e.path()), text);
      }
    }
    EXPECT_EQ(kept, 1);
  }
  // The change functions leave the caller with the folder's list.
  ASSERT_TRUE(save_customer_profile(profile("y")));
  // Starts empty, so the `y` expected below can come only from the folder.
  std::vector<CustomerProfile> list;
  auto removed = delete_customer_profile(list, "x");
  ASSERT_TRUE(removed) << removed.error();
  // Only `x.json` counts; the files kept aside under `x.json.bad-` are not profiles.
  EXPECT_EQ(removed->result, 1u);
  EXPECT_EQ(names(list), std::vector<std::string>{"y"});
  EXPECT_FALSE(delete_customer_profile(list, "x"));
  EXPECT_EQ(names(list), std::vector<std::string>{"y"});
}

TEST(CustomerProfiles, WriteFailuresAreReported) {
  // A regular file stands where the data directory should be, so no folder can be created below
  // it, whatever rights the user running the test has.
  test::TempDir dir;
  test::write_text(dir / "data", "a file where the data directory should be");
  test::ScopedEnv env("KELVORA_HOME", (dir / "data").string());
  auto res = save_customer_profile(profile("A"));
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().find("customers_vtwo"), std::string::npos) << res.error();
  EXPECT_TRUE(load_customer_profiles().empty());
}

}  // namespace
}  // namespace kv
