#pragma once
// The deprecated image parameters MI (mirror), OF (offset), SF (scale factor) and IR (image
// rotation in quarter turns). Old CAD tools still write them, and a mirrored film read without
// them lies mirrored against its neighbours. They apply to the whole image once the file is
// read: a point p becomes R·S·(M·p + O), with the offset in the file's unit.
#include <optional>
#include <string_view>

namespace kv {

struct GerberParseState;

struct ImageTransform {
  bool mirror_a = false;  // x negated
  bool mirror_b = false;  // y negated
  double offset_a = 0.0;  // in the file's unit (inch or mm), applied after the mirror
  double offset_b = 0.0;
  double scale_a = 1.0;
  double scale_b = 1.0;
  int quarter_turns = 0;  // counter-clockwise, 0..3
  friend bool operator==(const ImageTransform&, const ImageTransform&) = default;
};

bool image_transform_is_identity(const ImageTransform& t);

// Reads one MI / OF / SF / IR command (the whole piece, e.g. "MIA1B0") into the state's
// image transform. A piece that does not read, or an IR that is no multiple of 90 degrees,
// leaves the transform as it was with a warning; a piece that changes the image warns that
// it is applied.
void read_image_parameter(GerberParseState& state, std::string_view piece);

// Applies the state's image transform to every object of the layer (after the last block
// has closed). Mirror, uniform scale, quarter turns and offset keep flashes and draws what
// they are; a scale that differs between the axes turns each object into a region of its
// scaled outline.
void apply_image_transform(GerberParseState& state);

}  // namespace kv
