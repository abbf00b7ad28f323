/*
 * Pins the exact spelling of pad source and shape names; looking up a shape by name is
 * case-sensitive.
 */
#include <gtest/gtest.h>

#include "core/pads/pad_record.h"

namespace kv {
namespace {

TEST(PadNames, AreTheVariantNames) {
  EXPECT_EQ(pad_source_name(PadSource::MergedFlash), "MergedFlash");
  EXPECT_EQ(pad_source_name(PadSource::Composite), "Composite");
  EXPECT_EQ(pad_shape_from_name("Obround"), PadShape::Obround);
  EXPECT_EQ(pad_shape_from_name("obround"), std::nullopt);
}

}  // namespace
}  // namespace kv
