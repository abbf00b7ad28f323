// Layer colour changes.
#include "app/layer_colour.h"

#include <limits>

#include "app/app.h"
#include "app/reference_jobs.h"
#include "app/scene_sync.h"

namespace kv {

std::optional<std::uint64_t> compare_ref_layer_id(std::string_view key) {
  // The prefix ends in '#', so the bare "CompareRef" key fails here and is left to the caller's
  // own comparison.
  if (!key.starts_with(kCompareRefIdPrefix)) return std::nullopt;
  std::string_view rest = key.substr(kCompareRefIdPrefix.size());
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned overflow would wrap to a wrong id: after
    // 1844674407370955161 a digit 5 still fits and gives the 64-bit maximum, while 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// The reference layer a key names, with whether the key is a reference key at all.
struct ReferenceTarget {
  bool reference_key = false;
  std::optional<std::size_t> index;
};

// A well-formed id that matches no layer still reports a reference key, so the caller does not go
// on to search the board layers. `activate` lets the bare key store the active index it found.
ReferenceTarget reference_target(App& app, std::string_view key, bool activate) {
  if (auto id = compare_ref_layer_id(key)) {
    for (std::size_t i = 0; i < app.reference_layers.size(); ++i) {
      if (app.reference_layers[i].id == *id) return {true, i};
    }
    return {true, std::nullopt};
  }
  if (key == kCompareRefColourKey) {
    auto index = active_reference_index(app);
    if (index && activate) app.active_reference = index;
    return {true, index};
  }
  return {};
}

}  // namespace

void set_layer_colour(App& app, std::string_view key, std::optional<Rgb> colour) {
  (void)change_layer_colour(app.layer_colours, key, colour);  // failures are not the user's

  const ReferenceTarget ref = reference_target(app, key, true);
  if (ref.reference_key) {
    if (!ref.index) return;
    ReferenceLayer& layer = app.reference_layers[*ref.index];
    if (colour) {
      layer.colour = *colour;
    } else if (key == kCompareRefColourKey) {
      layer.colour = kCompareRefDefaultColour;
    } else {
      // The position wraps round, so a layer beyond the palette's end reuses its colours from the
      // start.
      layer.colour = kReferencePalette[*ref.index % kReferencePalette.size()];
    }
    recompare_reference_layer(app, layer.id);
    return;
  }

  if (app.board) {
    for (std::size_t i = 0; i < app.board->layers.size(); ++i) {
      const LayerRecord& r = app.board->layers[i];
      if (!r.gerber_layer) continue;
      // The loop goes on after a match because several layers can share one colour key.
      if (layer_colour_key(r.layer_class.kind, r.layer_class.side, r.path) != key) continue;
      // Hidden layers lose their meshes too, or they would reappear in the old colour; only shown
      // ones are requested again now.
      forget_layer_meshes(app, i);
      if (app.overlay_layers.contains(i)) {
        request_layer_mesh(app, i);
        if (app.outline_only_view) request_layer_outline(app, i);
      }
    }
  }
  // Reached even when no layer matched, since the key may name one side's openings.
  app.scene_2d_fingerprint.reset();
}

void preview_layer_colour(App& app, std::string_view key, Rgb colour) {
  app.layer_colours[std::string(key)] = colour;
  // Passes false so that a drag does not change which reference layer is active.
  const ReferenceTarget ref = reference_target(app, key, false);
  if (ref.index) app.reference_layers[*ref.index].colour = colour;
  app.scene_2d_fingerprint.reset();
}

}  // namespace kv
