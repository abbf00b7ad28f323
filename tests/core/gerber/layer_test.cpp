/*
 * Exercises the state that the Gerber reader carries from command to command, by calling its
 * helpers directly on a GerberParseState. Warnings and finished objects collect in the state's
 * layer, while attributes live in two dictionaries plus a shared snapshot for objects. The last
 * test also runs the whole parser, because it checks how much memory the object list reserves from
 * the text as well as how it grows by single pushes.
 */
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/gerber/parse_state.h"
#include "core/gerber/parser.h"
#include "platform/kept_blocks.h"

namespace kv {
namespace {

TEST(ParseWarnings, LinePrefixAndTheLimitOf200) {
  GerberParseState st;
  st.line = 17;
  push_parse_warning(st, std::string("未知命令"));
  ASSERT_EQ(st.layer.warnings.size(), 1u);
  EXPECT_EQ(st.layer.warnings[0], "行 17: 未知命令");

  for (std::uint64_t i = 2; i <= 200; ++i) {
    st.line = i;
    push_parse_warning(st, "w");
  }
  ASSERT_EQ(st.layer.warnings.size(), 200u);
  st.line = 201;
  push_parse_warning(st, "the 201st");
  EXPECT_EQ(st.layer.warnings.size(), 200u);
  EXPECT_EQ(st.layer.warnings.back(), "行 200: w");

  // Unlimited messages of other origin count against the limit too.
  GerberParseState macros;
  // The list is filled directly, bypassing push_parse_warning, so this passes only if the limit
  // looks at the list's length and not at a count of its own calls.
  macros.layer.warnings.assign(200, "宏参数不足");
  push_parse_warning(macros, "dropped");
  EXPECT_EQ(macros.layer.warnings.size(), 200u);
}

TEST(X2Attributes, NameIsTextBeforeTheFirstCommaAndLaterValuesReplace) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  };
  // Only the first comma splits, so later commas stay in the value. A trailing comma and no comma
  // at all both give an empty value and cannot be told apart afterwards.
  const Case cases[] = {
      {".FileFunction,Copper,L2,Inr", ".FileFunction", "Copper,L2,Inr"},
      {".C,R12", ".C", "R12"},
      {".N,", ".N", ""},
      {".Part", ".Part", ""},
      {" .P , 1 ", " .P ", " 1 "},  // nothing is trimmed
  };
  for (const Case& c : cases) {
    AttributeMap m;
    insert_x2_attribute(m, c.text);
    ASSERT_EQ(m.size(), 1u) << c.text;
    EXPECT_EQ(m.begin()->first, c.name) << c.text;
    EXPECT_EQ(m.begin()->second, c.value) << c.text;
  }
  AttributeMap m;
  insert_x2_attribute(m, ".FileFunction,Copper,L2,Inr");
  insert_x2_attribute(m, ".FileFunction,Soldermask,Top");
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at(".FileFunction"), "Soldermask,Top");
}

TEST(X2Attributes, DeleteUpdatesBothDictionariesAndTakesAFreshSnapshot) {
  GerberParseState st;
  insert_x2_attribute(st.aperture_dictionary, ".AperFunction,SMDPad,CuDef");
  insert_x2_attribute(st.object_dictionary, ".C,R1");
  insert_x2_attribute(st.object_dictionary, ".P,R1,2");
  // Inserting works on a bare map and cannot reach the snapshot, so the test has to take one
  // itself before deleting.
  st.object_attributes = std::make_shared<const AttributeMap>(st.object_dictionary);
  const AttributeRef before = st.object_attributes;
  const AttributeMap aperture_copy = st.aperture_dictionary;  // what an AD would keep

  delete_x2_attribute(st, ".C");
  EXPECT_EQ(st.object_dictionary.count(".C"), 0u);
  EXPECT_EQ(st.object_dictionary.count(".P"), 1u);
  // This compares pointers, not contents. Since before keeps the old map alive, the new snapshot
  // cannot land at the same address by chance.
  EXPECT_NE(st.object_attributes, before);
  EXPECT_EQ(*st.object_attributes, st.object_dictionary);
  EXPECT_EQ(before->count(".C"), 1u);  // objects made earlier keep their snapshot

  delete_x2_attribute(st, ".AperFunction");
  EXPECT_TRUE(st.aperture_dictionary.empty());
  EXPECT_EQ(aperture_copy.count(".AperFunction"), 1u);

  delete_x2_attribute(st, ".Absent");  // ignored
  EXPECT_EQ(st.object_dictionary.size(), 1u);

  // Refills the aperture dictionary, which the earlier delete left empty; otherwise the clearing
  // below would prove nothing for it.
  insert_x2_attribute(st.aperture_dictionary, ".AperFunction,ViaPad");
  delete_x2_attribute(st, "");  // TD alone clears both
  EXPECT_TRUE(st.aperture_dictionary.empty());
  EXPECT_TRUE(st.object_dictionary.empty());
  // After clearing, the snapshot is an empty map and not a null pointer.
  ASSERT_TRUE(st.object_attributes);
  EXPECT_TRUE(st.object_attributes->empty());
}

TEST(ParseState, NewObjectsGoToTheInnermostOpenBlock) {
  GerberParseState st;
  EXPECT_EQ(st.current_objects(), &st.layer.objects);
  st.block_stack.emplace_back();
  st.block_stack.back().kind = BlockKind::ApertureBlock;
  st.current_objects()->emplace_back();
  // The second block keeps its default kind, so routing is shown to follow the depth of the stack.
  // The list is asked for again after each push, as a pointer fetched earlier would still name the
  // outer block.
  st.block_stack.emplace_back();
  st.current_objects()->emplace_back();
  st.current_objects()->emplace_back();
  EXPECT_EQ(st.block_stack[0].objects.size(), 1u);
  EXPECT_EQ(st.block_stack[1].objects.size(), 2u);
  EXPECT_TRUE(st.layer.objects.empty());
  st.block_stack.clear();
  EXPECT_EQ(st.current_objects(), &st.layer.objects);
}

// A layer's object list never sits in a block of 1-8 MiB: the allocator unmaps such a block on
// its first free, and a board's layers freed together then wait for one another.
bool outside_unmapped_sizes(const std::vector<GerberObject>& objects) {
  // Capacity counts here, not size: the block taken from the allocator covers the reserved slots
  // too.
  const std::size_t bytes = objects.capacity() * sizeof(GerberObject);
  return bytes <= kLargeBlockBytes || bytes >= kKeptBlockBytes;
}

TEST(ParseState, ObjectListsAreSmallOrTakeAKeptBlock) {
  // Reserved from the samples of the text: files of strokes, small to large.
  for (const int strokes : {10, 3000, 8000, 30000, 70000}) {
    std::string text = "%FSLAX46Y46*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\nX0Y0D02*\n";
    // Each D01 draws one stroke from the previous point, and the opening D02 only moves, so the
    // object count equals strokes. For i = 8 the line is X8000Y1000D01.
    for (int i = 1; i <= strokes; ++i) text += fmt::format("X{}Y{}D01*\n", i * 1000, i % 7 * 1000);
    text += "M02*\n";
    const GerberLayer layer = parse_gerber(text, "t.gbr");
    ASSERT_EQ(layer.objects.size(), static_cast<std::size_t>(strokes));
    EXPECT_TRUE(outside_unmapped_sizes(layer.objects))
        << strokes << " strokes: capacity " << layer.objects.capacity();
  }
  // Grown one object at a time, as when the samples saw none of them.
  GerberParseState st;
  // The check runs after every push, so each capacity the list passes through is seen, not just
  // the final one.
  for (int i = 0; i < 80000; ++i) {
    GerberObject o;
    o.bbox = BBox{0.0, 0.0, 1.0, 1.0};
    push_object(st, std::move(o));
    ASSERT_TRUE(outside_unmapped_sizes(st.layer.objects))
        << st.layer.objects.size() << " objects: capacity " << st.layer.objects.capacity();
  }
}

}  // namespace
}  // namespace kv
