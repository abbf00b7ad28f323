// Reference-layer job starters and their worker bodies.
#include "app/reference_jobs.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/app.h"
#include "app/current_side.h"
#include "app/worker.h"
#include "core/gerber/object_geometry.h"
#include "core/gerber/parser.h"
#include "core/pads/paste_pads.h"
#include "platform/fs.h"
#include "rules/compare.h"

namespace kv {

namespace {

std::uint8_t acting_side_code(const App& app) {
  return acting_side(app) == LayerSide::Bottom ? 1 : 0;
}

LayerSide side_of(std::uint8_t bound_side) {
  // Any code other than 1 counts as top, and side_apertures below follows the same rule.
  return bound_side == 1 ? LayerSide::Bottom : LayerSide::Top;
}

// Returns a reference into the App, so the starters copy the list before handing it to a worker.
const std::vector<StencilAperture>& side_apertures(const App& app, std::uint8_t bound_side) {
  return bound_side == 1 ? app.bottom_apertures : app.top_apertures;
}

// Runs body on a worker and lists the job as pending. The body receives the sequence number to put
// into its result, and the list entry keeps the same number, so the poll can match the two. The
// body outlives the starter's frame and must own or share everything it uses.
template <class Body>
void start_reference_job(App& app, ReferenceJobKind kind, std::uint64_t layer_id, std::string label,
                         Body body) {
  const std::uint64_t sequence = ++app.reference_job_counter;
  auto channel = make_channel<ReferenceJobResult>();
  spawn_worker([body = std::move(body), sequence, tx = std::move(channel.sender)]() mutable {
    tx.send(body(sequence));
  });
  app.pending_reference_jobs.push_back(PendingReferenceJob{
      kind, layer_id, std::move(channel.receiver), std::move(label), app_now(app), sequence});
}

void fill_counts(const CompareResult& c, std::vector<CompareFinding>& findings,
                 std::uint64_t& consistent, std::uint64_t& area_diff, std::uint64_t& only_ours,
                 std::uint64_t& missing) {
  findings = c.findings;
  consistent = c.consistent;
  area_diff = c.area_diff;
  only_ours = c.only_ours;
  missing = c.missing;
}

// Moves outline, holes and centre by the same amount, so that the shape and its centre stay
// together; a translation leaves width and height as they are.
void translate_pad(PadRecord& pad, double dx, double dy) {
  auto move = [&](Point& p) {
    p.x += dx;
    p.y += dy;
  };
  for (Point& p : pad.outline) move(p);
  for (Ring& r : pad.holes)
    for (Point& p : r) move(p);
  move(pad.center);
}

}  // namespace

std::optional<std::size_t> active_reference_index(const App& app) {
  if (app.reference_layers.empty()) return std::nullopt;
  if (app.active_reference && *app.active_reference < app.reference_layers.size()) {
    return app.active_reference;
  }
  // Also reached when active_reference is past the end of the list, so a stale index still gives a
  // usable layer.
  return 0;
}

void load_reference_layers(App& app, const std::filesystem::path& path) {
  std::string name = file_name_text(path);
  if (name.empty()) name = "reference.gbr";
  const std::uint8_t side = acting_side_code(app);
  // The palette has six colours, so a load started with 6 layers present gets 6 % 6 = 0, the first
  // colour again. The count is read at the start: two loads started before either is installed
  // share a colour.
  const Rgb colour = kReferencePalette[app.reference_layers.size() % kReferencePalette.size()];
  // Copied on the GUI thread, because the App may replace its openings while the worker is still
  // comparing.
  auto own = std::make_shared<const std::vector<StencilAperture>>(side_apertures(app, side));
  std::string label = fmt::format("正在解析并对齐参考层：{}", name);
  start_reference_job(
      app, ReferenceJobKind::Load, 0, std::move(label),
      [path, name, side, colour, own](std::uint64_t sequence) -> ReferenceJobResult {
        auto parsed = parse_gerber_file(path);
        if (!parsed)
          return ReferenceFailed{fmt::format("参考层加载失败: {}", parsed.error().message)};
        // Shared rather than copied, because the result keeps the parsed layer as source_layer
        // after the pads are extracted from it.
        auto layer = std::make_shared<const GerberLayer>(std::move(*parsed));
        ReferenceLoaded r;
        r.name = name;
        r.pads = extract_pads_from_regions(*layer, side_of(side));
        r.source_layer = layer;
        r.sequence = sequence;
        r.bound_side = side;
        r.colour = colour;
        // The tolerance is the result's own default of 3.0 percent, which the new layer takes over
        // when it is installed.
        fill_counts(compare_with_reference(*own, r.pads, kReferenceMatchRadius, r.tolerance_pct),
                    r.findings, r.count_consistent, r.count_area_diff, r.count_only_ours,
                    r.count_missing);
        r.message = fmt::format("已加载参考层「{}」({} 个焊盘)", r.name, r.pads.size());
        return r;
      });
}

void recompare_reference_layer(App& app, std::uint64_t layer_id) {
  const ReferenceLayer* layer = nullptr;
  for (const ReferenceLayer& l : app.reference_layers) {
    if (l.id == layer_id) {
      layer = &l;
      break;
    }
  }
  // The layer may have been removed since the caller took its id; then no job starts.
  if (layer == nullptr) return;
  auto own =
      std::make_shared<const std::vector<StencilAperture>>(side_apertures(app, layer->bound_side));
  auto pads = std::make_shared<const std::vector<PadRecord>>(layer->pads);
  start_reference_job(
      app, ReferenceJobKind::Rebuild, layer_id, "正在重建参考对比层与焊盘比对…",
      [layer_id, own, pads, mesh = layer->mesh, mesh_offset = layer->mesh_offset,
       tolerance = layer->tolerance_pct](std::uint64_t sequence) -> ReferenceJobResult {
        // The offset is left unset, which tells update_layer to keep the layer's current one: a
        // new comparison moves nothing.
        ReferenceUpdated r;
        r.layer_id = layer_id;
        r.pads = *pads;
        // Passed through unchanged because installing overwrites the layer's mesh and mesh_offset
        // with whatever the result holds; leaving them out would erase the mesh.
        r.mesh = mesh;
        r.mesh_offset = mesh_offset;
        r.sequence = sequence;
        fill_counts(compare_with_reference(*own, r.pads, kReferenceMatchRadius, tolerance),
                    r.findings, r.count_consistent, r.count_area_diff, r.count_only_ours,
                    r.count_missing);
        return r;
      });
}

std::vector<Point> reference_anchor_points(const App& app) {
  std::vector<Point> points;
  const std::uint8_t side = acting_side_code(app);
  for (const StencilAperture& a : side_apertures(app, side)) points.push_back(a.pad.center);
  if (!points.empty() || !app.board) return points;
  // The outer loop goes by kind, so a parsed solder mask of this side wins even if a copper layer
  // stands earlier in the board's list.
  for (LayerKind kind : {LayerKind::SolderMask, LayerKind::Copper}) {
    for (const LayerRecord& r : app.board->layers) {
      if (!r.gerber_layer || r.layer_class.kind != kind || r.layer_class.side != side_of(side)) {
        continue;
      }
      for (const GerberObject& o : r.gerber_layer->objects) {
        const BBox b = object_bbox(o);
        // The anchor is the middle of the object's box: x from 2 to 6 gives 4. Objects without a
        // valid box add no point.
        if (bbox_valid(b)) points.push_back({(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2});
      }
      // The first matching layer ends the search, even if it gave no points.
      return points;
    }
  }
  return points;
}

std::optional<BBox> alignment_board_box(const App& app, const ReferenceLayer& layer) {
  if (!layer.board_filter) return std::nullopt;
  if (app.board && bbox_valid(app.board->bbox)) {
    const BBox& b = app.board->bbox;
    return BBox{b.min_x - 0.5, b.min_y - 0.5, b.max_x + 0.5, b.max_y + 0.5};
  }
  // Builds the union from centre and size, not outlines: a single opening at x 10 with width 4
  // spans 8 to 12, and the 1 mm margin makes it 7 to 13. It uses the layer's bound side, which may
  // differ from the acting side.
  BBox u;
  for (const StencilAperture& a : side_apertures(app, layer.bound_side)) {
    const PadRecord& p = a.pad;
    u.min_x = std::min(u.min_x, p.center.x - p.width / 2);
    u.min_y = std::min(u.min_y, p.center.y - p.height / 2);
    u.max_x = std::max(u.max_x, p.center.x + p.width / 2);
    u.max_y = std::max(u.max_y, p.center.y + p.height / 2);
  }
  if (!bbox_valid(u)) return std::nullopt;
  return BBox{u.min_x - 1.0, u.min_y - 1.0, u.max_x + 1.0, u.max_y + 1.0};
}

void start_auto_align_job(App& app) {
  if (!app.board) return;
  const auto index = active_reference_index(app);
  if (!index) return;
  const ReferenceLayer& layer = app.reference_layers[*index];
  std::vector<Point> anchors;
  for (const StencilAperture& a : side_apertures(app, layer.bound_side)) {
    anchors.push_back(a.pad.center);
  }
  if (anchors.empty()) anchors = reference_anchor_points(app);
  const std::optional<BBox> box = alignment_board_box(app, layer);
  auto own =
      std::make_shared<const std::vector<StencilAperture>>(side_apertures(app, layer.bound_side));
  auto pads = std::make_shared<const std::vector<PadRecord>>(layer.pads);
  // Started as a rebuild, so the result replaces the data of the existing layer under its id
  // instead of adding a layer.
  start_reference_job(
      app, ReferenceJobKind::Rebuild, layer.id, "正在自动对齐参考对比层…",
      [id = layer.id, own, pads, anchors = std::move(anchors), box, offset = layer.offset,
       mesh = layer.mesh, mesh_offset = layer.mesh_offset,
       tolerance = layer.tolerance_pct](std::uint64_t sequence) -> ReferenceJobResult {
        const Offset2 d = estimate_reference_offset(box.value_or(BBox{}), anchors, *pads);
        ReferenceUpdated r;
        r.layer_id = id;
        r.pads = *pads;
        // The pads already carry the earlier alignment, so d is a further step, applied to the
        // pads and added to the total. An offset of (1.0, 0.0) and a step of (0.2, -0.1) give
        // (1.2, -0.1); the message reports only the step.
        for (PadRecord& p : r.pads) translate_pad(p, d.dx, d.dy);
        r.offset = Offset2d{offset.x + d.dx, offset.y + d.dy};
        // The mesh is not rebuilt here, so mesh_offset keeps its old value while offset moves on.
        r.mesh = mesh;
        r.mesh_offset = mesh_offset;
        r.sequence = sequence;
        // Compares after the move, so findings and counts describe the aligned pads.
        fill_counts(compare_with_reference(*own, r.pads, kReferenceMatchRadius, tolerance),
                    r.findings, r.count_consistent, r.count_area_diff, r.count_only_ours,
                    r.count_missing);
        r.message = fmt::format("已自动对齐参考层 (偏移 {:.3f}, {:.3f} mm)", d.dx, d.dy);
        return r;
      });
}

}  // namespace kv
