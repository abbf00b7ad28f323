#pragma once
// The two workers of copper ∩ solder-mask extraction and the records they exchange: one
// task per copper object decides what the object contributes (a copper piece), one task per
// board region builds that region's pad shapes from its opening clusters and pieces.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"
#include "core/pads/cell_index.h"

namespace kv {

inline constexpr double kOpeningCellFactor = 0.6666666666666666;  // 1.5-mm cells
inline constexpr double kLargeOpeningSize = 35.0;                 // mm
inline constexpr double kSlotMargin = 0.12;                       // mm
inline constexpr double kClipMargin = 0.05;                       // mm
inline constexpr std::uint64_t kMaxPieceCells = 64;
inline constexpr std::size_t kMaxPiecePoints = 256;
// An opening whose pad copper covers less than this share of it is matched with all copper.
inline constexpr double kMinPadCoverage = 0.2;

// Box helpers (touching counts as overlap).
bool bbox_contains(const BBox& outer, const BBox& inner);
BBox bbox_grown(const BBox& b, double m);

// The box of one ring and the ring itself (owned elsewhere).
struct RingRef {
  BBox box;
  const Ring* ring = nullptr;
};
// One entry per ring with points and a valid box, in order.
std::vector<RingRef> ring_refs(const PolygonSet& rings);

// An opening whose outer ring's box is wider or higher than 35 mm.
struct LargeOpening {
  BBox box;
  Shape shape;
  std::vector<RingRef> rings;  // refer into `shape`; built once the opening has its place
};

// Normal openings whose boxes overlap, directly or through other members.
struct OpeningCluster {
  BBox box;
  PolygonSet rings;  // members in ascending opening number
};

// What every copper-object task reads.
struct OpeningContext {
  BBox all_box;
  double factor = kOpeningCellFactor;
  const CellIndex* cells = nullptr;          // normal openings by their boxes
  const std::vector<BBox>* boxes = nullptr;  // by opening number
  const std::vector<LargeOpening>* large = nullptr;
};

enum class CopperPieceKind : std::uint8_t {
  BigDark = 0,      // dark flash or region over 64 cells, or over 256 points near an opening
  BigClear = 1,     // the same for clear objects
  Clear = 2,        // any other clear object near an opening
  FlashOrSlot = 3,  // dark flash, or dark single-segment draw in or close to an opening
  DarkRegion = 4,   // dark region of at most 256 points near an opening
  DarkDraw = 5,     // any other dark draw (track, stroke of a painted fill) over an opening
};

struct CopperPiece {
  CopperPieceKind kind = CopperPieceKind::FlashOrSlot;
  bool touches_large = false;
  BBox box;
  const GerberObject* object = nullptr;
  const PolygonSet* polygons = nullptr;  // the object's cached polygons (DarkDraw: not yet read)
  std::vector<RingRef> rings;            // BigDark / BigClear: the rings one by one
  // Position of the object in the copper layer: clear copper removes only what was drawn
  // before it.
  std::uint32_t order = 0;
  // The object lies within a normal opening's box (grown by the slot margin): copper of a
  // pad rather than of a pour passing under the opening.
  bool pad_like = false;
};

struct ExtractionRegion {
  std::vector<OpeningCluster> clusters;
  std::vector<const CopperPiece*> flash_pieces;   // pad copper: flashes, slots, pad regions
  std::vector<const CopperPiece*> region_pieces;  // other dark regions
  std::vector<const CopperPiece*> draw_pieces;    // dark draws other than slots
  std::vector<const CopperPiece*> clear_pieces;
  std::vector<const CopperPiece*> large_pieces;  // pieces touching a large opening
  BBox cluster_box;
  BBox large_box;
};

struct RegionContext {
  const std::vector<LargeOpening>* large = nullptr;
  std::vector<const CopperPiece*> big_dark;
  std::vector<const CopperPiece*> big_clear;
};

// What one copper object (at position `order` of its layer) contributes; may fill the
// object's polygon cache.
std::optional<CopperPiece> clip_copper_object_by_mask(const GerberObject& object,
                                                      std::uint32_t order,
                                                      const OpeningContext& ctx);

// The pad shapes of one region: every opening's exposed copper, with the copper composed
// in file order (a clear object removes only copper drawn before it). Openings are matched
// with pad copper (flashes, slots, regions lying within an opening) first; an opening that
// this leaves mostly uncovered (a thermal pad drawn as a region bigger than its opening, a
// painted pad) is matched with all copper under it: regions, pours, draws.
ShapeSet extract_pads_in_region(const RegionContext& ctx, const ExtractionRegion& region);

// Sutherland-Hodgman: the part of the ring inside the box; empty below three points.
Ring clip_polygon_to_rect(const Ring& ring, const BBox& rect);

}  // namespace kv
