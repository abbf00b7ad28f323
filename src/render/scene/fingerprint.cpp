/*
 * Reduces everything a scene is built from to one 64-bit number. The two scene functions pass
 * their inputs in a fixed order to a FingerprintWriter, which turns each value into bytes and
 * sends them to a SipHasher13 and, if asked, to a record string. The order and width of the writes
 * are the format, so both must depend only on values already written. The hasher gathers bytes
 * into 8-byte words, and finishing works on a copy of its state.
 */
#include "render/scene/fingerprint.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace kv {

namespace {

// Needs b within 1 to 63, because a shift by 64 is undefined; the rounds here use 13 to 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// A null map and a missing key write the same absent marker, so the two cases hash alike.
void feed_rgb(FingerprintWriter& w, const LayerColourMap* colours, std::string_view key) {
  if (colours == nullptr) {
    w.absent();
    return;
  }
  const auto it = colours->find(std::string(key));
  if (it == colours->end()) {
    w.absent();
    return;
  }
  w.present();
  w.word(3);
  for (std::uint8_t c : it->second) w.byte(c);
}

void feed_box(FingerprintWriter& w, const std::array<double, 4>& b) {
  w.word(4);
  for (double v : b) w.f64(v);
}

// The address stands for the content: a mesh replaced by another object changes the fingerprint,
// one edited in place does not.
void feed_identity(FingerprintWriter& w, const void* p) {
  w.word(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

// One round per message word is the 1 in SipHash-1-3. The word enters v3 before the round and v0
// after it; finish() repeats this pattern on its copies.
void SipHasher13::compress(std::uint64_t m) {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

// The split into calls does not matter: "ab" then "c" leaves the same state as "abc". Between
// calls tail_len_ is at most 7, so the shift stays below 64.
void SipHasher13::write(std::string_view bytes) {
  length_ += bytes.size();
  for (unsigned char c : bytes) {
    tail_ |= static_cast<std::uint64_t>(c) << (8 * tail_len_);
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most 7 bytes are pending, so the top byte is free for the length modulo 256. After 10
  // bytes, one word is compressed, two bytes wait in the tail and the top byte is 10.
  const std::uint64_t last = tail_ | ((length_ & 0xFF) << 56);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// Every write ends here, so the record holds exactly the bytes hashed. It is appended to, not
// cleared first.
void FingerprintWriter::put(const unsigned char* bytes, std::size_t n) {
  const std::string_view s(reinterpret_cast<const char*>(bytes), n);
  hasher_.write(s);
  if (record_ != nullptr) record_->append(s);
}

void FingerprintWriter::word(std::uint64_t v) {
  unsigned char b[8];
  // Shifting instead of copying memory makes the bytes independent of the host's byte order:
  // 0x0102 gives 02, 01 and six zeros.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  put(b, 8);
}

void FingerprintWriter::flag(bool v) { byte(v ? 1 : 0); }

void FingerprintWriter::byte(std::uint8_t v) {
  const unsigned char b = v;
  put(&b, 1);
}

void FingerprintWriter::i32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
  put(b, 4);
}

void FingerprintWriter::f32(float v) {
  // The bit pattern is hashed, not the value, so 0.0 and -0.0 count as different.
  i32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

void FingerprintWriter::f64(double v) { word(std::bit_cast<std::uint64_t>(v)); }

void FingerprintWriter::text(std::string_view v) {
  // The length in front keeps neighbouring texts apart: "ab", "c" and "a", "bc" give different
  // streams.
  word(v.size());
  put(reinterpret_cast<const unsigned char*>(v.data()), v.size());
}

std::optional<std::size_t> active_reference_index(std::span<const ReferenceLayerPrint> layers,
                                                  std::optional<std::size_t> active) {
  // An index past the end falls back to the first layer: with two layers, 5 gives 0.
  if (active && *active < layers.size()) return active;
  if (!layers.empty()) return 0;
  return std::nullopt;
}

bool reference_xor_active(std::span<const ReferenceLayerPrint> layers,
                          std::optional<std::size_t> active) {
  const auto i = active_reference_index(layers, active);
  if (!i) return false;
  const ReferenceLayerPrint& r = layers[*i];
  return r.visible && !r.hidden && r.xor_mode;
}

void feed_check_part(FingerprintWriter& w, const ReviewHighlightState& review,
                     std::size_t top_issue_count, std::size_t bottom_issue_count) {
  const bool on = review.on_review_tab || review.check_highlight;
  w.flag(on);
  w.flag(review.on_review_tab);
  // With the highlight off, only the two flags are written, so changes to filters or issue counts
  // leave the fingerprint alone.
  if (!on) return;
  if (review.severity_filter) {
    w.present();
    w.word(static_cast<std::uint64_t>(*review.severity_filter));
  } else {
    w.absent();
  }
  if (review.kind_filter) {
    w.present();
    w.word(static_cast<std::uint64_t>(*review.kind_filter));
  } else {
    w.absent();
  }
  w.word(review.ignored != nullptr ? review.ignored->size() : review.ignored_count);
  w.word(top_issue_count);
  w.word(bottom_issue_count);
}

std::uint64_t scene3d_fingerprint(const Scene3dFingerprintInputs& in, std::string* record) {
  FingerprintWriter w(record);
  w.word(in.content_revision);
  w.word(in.current_side);
  w.flag(in.show_top_apertures);
  w.flag(in.show_bottom_apertures);
  w.word(in.panel.columns);
  w.word(in.panel.rows);
  w.i32(in.panel.gap_x_um);
  w.i32(in.panel.gap_y_um);
  feed_check_part(w, in.review, in.top_issue_count, in.bottom_issue_count);
  w.flag(in.show_board);
  w.flag(in.show_foil);
  w.f32(in.z_scale);
  // Narrowed first, so doubles that round to the same float do not cause a rebuild.
  w.f32(to_f32(in.thickness));
  // Step regions whole: which pads rise, where, how high, on which side.
  w.word(in.step_regions.size());
  for (const StepRegion& r : in.step_regions) {
    w.text(r.name);
    w.word(r.pad_ids.size());
    for (std::uint32_t id : r.pad_ids) w.word(id);
    w.word(r.number);
    w.word(static_cast<std::uint64_t>(r.side));
    w.f64(r.bbox.min_x);
    w.f64(r.bbox.min_y);
    w.f64(r.bbox.max_x);
    w.f64(r.bbox.max_y);
    w.f64(r.thickness);
    w.f64(r.margin);
  }
  w.flag(in.dual_process);
  w.f32(to_f32(in.glue_thickness));
  w.flag(in.section_cut_on);
  w.f32(in.section_cut_percent);
  return w.finish();
}

bool scene2d_uses_outlines(const Scene2dFingerprintInputs& in) {
  return in.wireframe && !reference_xor_active(in.reference_layers, in.active_reference);
}

std::uint64_t scene2d_fingerprint(const Scene2dFingerprintInputs& in, std::string* record) {
  FingerprintWriter w(record);
  w.word(in.content_revision);
  w.word(in.current_side);
  w.word(in.panel.columns);
  w.word(in.panel.rows);
  w.i32(in.panel.gap_x_um);
  w.i32(in.panel.gap_y_um);
  w.flag(in.apertures_visible);
  w.flag(in.wireframe);
  feed_check_part(w, in.review, in.top_issue_count, in.bottom_issue_count);
  feed_rgb(w, in.colours, kStencilApertureTopColourKey);
  feed_rgb(w, in.colours, kStencilApertureBottomColourKey);

  w.word(in.reference_layers.size());
  if (in.active_reference) {
    w.present();
    w.word(*in.active_reference);
  } else {
    w.absent();
  }
  // The resolved state is hashed once; the XOR setting of a layer not in use is left out of the
  // loop below.
  w.flag(reference_xor_active(in.reference_layers, in.active_reference));
  for (const ReferenceLayerPrint& r : in.reference_layers) {
    w.word(r.id);
    // A hidden layer hashes like one switched off.
    w.flag(r.visible && !r.hidden);
    w.flag(r.grey_matched);
    w.f64(r.area_tolerance);
    w.word(r.finding_count);
    w.flag(r.outline_filter);
    if (r.compare_box) {
      w.present();
      feed_box(w, *r.compare_box);
    } else {
      w.absent();
    }
    w.word(r.ignore_areas.size());
    for (const auto& b : r.ignore_areas) feed_box(w, b);
    feed_identity(w, r.fill_mesh);
  }

  // The highlighted pads themselves, in ascending order.
  const std::size_t highlighted = in.highlighted_pad_ids ? in.highlighted_pad_ids->size() : 0;
  w.word(highlighted);
  if (highlighted > 0) {
    std::vector<std::uint32_t> ids(in.highlighted_pad_ids->begin(), in.highlighted_pad_ids->end());
    // Sorting a copy removes the influence of the container's iteration order.
    std::sort(ids.begin(), ids.end());
    for (std::uint32_t id : ids) w.word(id);
  }

  const LayerMeshCache* cache = scene2d_uses_outlines(in) ? in.outline_cache : in.fill_cache;
  std::vector<std::size_t> shown(in.shown_layers.begin(), in.shown_layers.end());
  std::sort(shown.begin(), shown.end());
  // Sorted and without duplicates, {3, 1, 3} becomes 1, 3, so order and repeats in the caller's
  // list have no effect.
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  for (std::size_t idx : shown) {
    w.word(idx);
    // A layer whose mesh is not cached is written as absent, so the fingerprint changes once the
    // mesh arrives.
    const LayerMesh* mesh = nullptr;
    if (cache != nullptr)
      if (const auto it = cache->find(idx); it != cache->end()) mesh = it->second.get();
    if (mesh != nullptr) {
      w.present();
      feed_identity(w, mesh);
    } else {
      w.absent();
    }
  }
  return w.finish();
}

}  // namespace kv
