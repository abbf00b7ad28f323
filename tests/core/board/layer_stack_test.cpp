// Copper films numbered by their place in the stack: the folder gives the last the bottom side.
#include "core/board/layer_stack.h"

#include <gtest/gtest.h>

#include "core/gerber/parser.h"
#include "core/identify/identify.h"

namespace kv {
namespace {

// Parses each text and classifies it with identify_layer, so a record starts with the class its
// file gets on its own, before its neighbours in the stack count. Most texts here are empty, which
// leaves the name as the clue. The input order is kept, and the expected side lists rely on that.
std::vector<LayerRecord> identified(const std::vector<std::pair<const char*, const char*>>& files) {
  std::vector<LayerRecord> out;
  for (const auto& [name, text] : files) {
    LayerRecord r;
    r.name = name;
    r.file_kind = FileKind::Gerber;
    r.gerber_layer = std::make_shared<const GerberLayer>(parse_gerber(text, name));
    r.layer_class = identify_layer(name, r.gerber_layer.get(), {});
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<LayerSide> sides(const std::vector<LayerRecord>& rs) {
  std::vector<LayerSide> out;
  for (const LayerRecord& r : rs) out.push_back(r.layer_class.side);
  return out;
}

TEST(NumberedCopper, TheLastFilmOfTheStackIsTheBottom) {
  using S = LayerSide;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;
    // One side per entry of files, at the same index. For l1, l2_bottom, l3 that is Top, Bottom,
    // Inner: the bottom is already taken by name, so l3 may not claim it.
    std::vector<LayerSide> sides;
  };
  const Case cases[] = {
      {"numbers only",
       {{"l1.art", ""}, {"l2.art", ""}, {"l3.art", ""}, {"l4.art", ""}},
       {S::Top, S::Inner, S::Inner, S::Bottom}},
      {"lyr numbers", {{"lyr1.art", ""}, {"lyr2.art", ""}}, {S::Top, S::Bottom}},
      {"the last one names its side already",
       {{"l1_primary.art", ""}, {"l2_gnd.art", ""}, {"l3_vcc.art", ""}, {"l4_secondary.art", ""}},
       {S::Top, S::Inner, S::Inner, S::Bottom}},
      {"a film names the bottom: the highest number stays inner",
       {{"l1.art", ""}, {"l2_bottom.art", ""}, {"l3.art", ""}},
       {S::Top, S::Bottom, S::Inner}},
      {"the film's own layer list names an inner layer",
       {{"l1.art", ""}, {"l2.art", ""}, {"l3.art", "G04 Layer:  ETCH/L3_GND*\n"}},
       {S::Top, S::Inner, S::Inner}},
      {"a single film", {{"l1.art", ""}}, {S::Top}},
  };
  for (const Case& c : cases) {
    std::vector<LayerRecord> rs = identified(c.files);
    // Changes the records in place and needs the whole list at once, as one film alone can't tell
    // whether it is the last: lyr2 next to lyr1 becomes Bottom, while a lone l1 stays Top.
    place_numbered_copper(rs);
    EXPECT_EQ(sides(rs), c.sides) << c.what;
  }
}

}  // namespace
}  // namespace kv
