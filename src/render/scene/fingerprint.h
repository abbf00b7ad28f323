#pragma once
// Content fingerprints of the two scenes: SipHash-1-3 with both keys zero over a fixed byte
// stream of every input that can change the picture. A scene is rebuilt only when its
// fingerprint changes; the fingerprint in place also serves the renderer as the scene's
// generation. Aperture, finding and glue-dot contents are not hashed: the application's
// content revision, raised with every installed recompute result, stands for them.
// Fingerprints live for one run of the program and are never stored.
//
// Byte stream: counts, indices, identities and enumeration values as 8 bytes, flags as 1
// byte, 32-bit floats and the i32 gaps as 4 bytes, 64-bit floats as 8, all little-endian;
// an optional value as 8-byte 0 (absent) or 8-byte 1 and the value; a fixed array as its
// 8-byte length and its elements; a text as its 8-byte length and its UTF-8 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/step_region.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/panel_copies.h"
#include "render/scene/scene_colours.h"
#include "render/scene/stencil_scene.h"
#include "store/layer_colours.h"

namespace kv {

// Incremental SipHash-1-3 (64-bit output).
class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void write(std::string_view bytes);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // pending bytes, little-endian
  std::size_t tail_len_ = 0;
  std::uint64_t length_ = 0;
};

// Feeds the values of a fingerprint into the hasher; optionally also records the bytes.
class FingerprintWriter {
 public:
  explicit FingerprintWriter(std::string* record = nullptr) : record_(record) {}
  void word(std::uint64_t v);  // counts, indices, identities, enumeration values
  void flag(bool v);
  void f32(float v);
  void i32(std::int32_t v);
  void f64(double v);
  void byte(std::uint8_t v);
  void text(std::string_view v);
  void absent() { word(0); }
  void present() { word(1); }
  std::uint64_t finish() const { return hasher_.finish(); }

 private:
  void put(const unsigned char* bytes, std::size_t n);
  SipHasher13 hasher_;
  std::string* record_;
};

// A reference layer as the 2-D fingerprint sees it.
struct ReferenceLayerPrint {
  std::uint64_t id = 0;
  bool visible = false;
  bool hidden = false;  // momentarily hidden (flashing, B key)
  bool xor_mode = false;
  bool grey_matched = false;
  double area_tolerance = 0.0;  // %
  std::uint64_t finding_count = 0;
  bool outline_filter = false;
  std::optional<std::array<double, 4>> compare_box;  // min x, min y, max x, max y
  std::span<const std::array<double, 4>> ignore_areas;
  const LayerMesh* fill_mesh = nullptr;  // identity of the shared fill mesh
};

// The reference layer in use: the one at `active` when set and within the list, else the
// first; none without layers.
std::optional<std::size_t> active_reference_index(std::span<const ReferenceLayerPrint> layers,
                                                  std::optional<std::size_t> active);
// The active reference layer is visible, not hidden, and shown as the XOR difference image.
bool reference_xor_active(std::span<const ReferenceLayerPrint> layers,
                          std::optional<std::size_t> active);

// The part both fingerprints share: whether and how the check highlight is on.
void feed_check_part(FingerprintWriter& w, const ReviewHighlightState& review,
                     std::size_t top_issue_count, std::size_t bottom_issue_count);

struct Scene3dFingerprintInputs {
  std::uint64_t content_revision = 0;
  std::uint8_t current_side = 0;
  bool show_top_apertures = true;
  bool show_bottom_apertures = true;
  PanelLayout panel;
  ReviewHighlightState review;
  std::size_t top_issue_count = 0;
  std::size_t bottom_issue_count = 0;
  bool show_board = true;
  bool show_foil = true;
  float z_scale = 1.0f;
  double thickness = 0.12;  // fed as f32
  std::span<const StepRegion> step_regions;
  bool dual_process = false;
  double glue_thickness = 0.18;  // fed as f32
  bool section_cut_on = false;
  float section_cut_percent = 50.0f;
};

std::uint64_t scene3d_fingerprint(const Scene3dFingerprintInputs& in,
                                  std::string* record = nullptr);

struct Scene2dFingerprintInputs {
  std::uint64_t content_revision = 0;
  std::uint8_t current_side = 0;
  PanelLayout panel;
  bool apertures_visible = true;
  bool wireframe = false;
  ReviewHighlightState review;
  std::size_t top_issue_count = 0;
  std::size_t bottom_issue_count = 0;
  const LayerColourMap* colours = nullptr;
  std::span<const ReferenceLayerPrint> reference_layers;
  std::optional<std::size_t> active_reference;
  const HighlightedPadIds* highlighted_pad_ids = nullptr;
  std::span<const std::size_t> shown_layers;  // any order
  const LayerMeshCache* fill_cache = nullptr;
  const LayerMeshCache* outline_cache = nullptr;
};

// The layer-mesh cache the 2-D scene uses: the outline meshes in wireframe mode unless the
// XOR comparison is active, else the fill meshes.
bool scene2d_uses_outlines(const Scene2dFingerprintInputs& in);

std::uint64_t scene2d_fingerprint(const Scene2dFingerprintInputs& in,
                                  std::string* record = nullptr);

}  // namespace kv
