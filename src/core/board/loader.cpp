/*
 * Turns a folder, on disk or held in memory, into a Board. load_folder lists the files, parses
 * them in parallel into layer records, sorts and groups those, and then derives outline, box,
 * holes and pads from the chosen layers. The steps have a fixed order, since each reads what
 * earlier ones left in the board. In the parallel part a file writes to slots of its own index;
 * the object budget and the progress counter are shared and atomic. Chosen layers are indices into
 * board.layers, so that list must not be reordered once they are set.
 */
#include "core/board/loader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

#include "core/board/board_groups.h"
#include "core/board/board_holes.h"
#include "core/board/board_pads.h"
#include "core/board/in_order.h"
#include "core/board/layer_stack.h"
#include "core/board/loader_internal.h"
#include "core/drill/excellon.h"
#include "core/gerber/chunked_parse.h"
#include "core/gerber/parser.h"
#include "core/identify/identify.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

// The display text of whatever error type a reader returns.
template <class E>
std::string error_text(const E& e) {
  // The first form that compiles is used. Naming a member function without calling it is not a
  // valid expression, so a type with message() fails this test and reaches the next branch.
  if constexpr (requires { e.message; }) {
    return std::string(e.message);
  } else if constexpr (requires { e.message(); }) {
    return std::string(e.message());
  } else if constexpr (std::is_convertible_v<const E&, std::string>) {
    return std::string(e);
  } else {
    return fmt::format("{}", e);
  }
}

// The class of a file with no Gerber content to identify. Whatever is not a drill file, an
// unreadable one included, is listed as a report.
LayerClass fixed_class(FileKind kind) {
  if (kind == FileKind::Excellon) {
    return LayerClass{"Excellon", "内容识别", LayerSide::None, LayerKind::Drill};
  }
  return LayerClass{"", "非 Gerber", LayerSide::None, LayerKind::Report};
}

// Sides sort in the order the enum declares them, so reordering LayerSide would reorder the layer
// list.
int side_rank(LayerSide s) { return static_cast<int>(s); }

// Without a circle diameter the longer side counts: 0.6 by 1.2 gives 1.2.
double aperture_size(const GerberAperture& a) {
  return a.circle_diameter ? *a.circle_diameter : std::max(a.size_x, a.size_y);
}

// Both bounds are exclusive, and a NaN fails the comparisons, so it is refused too.
bool hole_size_ok(double d) { return d > 0.05 && d < 20.0; }

// The pointer is borrowed from the record and lasts no longer than its layer. It is null without
// an index and also for a record whose layer was not parsed.
const GerberLayer* layer_of(const std::vector<LayerRecord>& layers, std::optional<std::size_t> i) {
  return i ? layers[*i].gerber_layer.get() : nullptr;
}

// Drill files next to a chosen Gerber folder, as some CAD tools write them ("Gerber" beside
// "NC Drill"): only when the folder itself has no drill file.
std::vector<std::filesystem::path> drill_files_beside(
    const std::filesystem::path& folder, const std::vector<std::filesystem::path>& listed,
    std::vector<std::string>& notes) {
  std::vector<std::filesystem::path> found;
  const std::filesystem::path abs = std::filesystem::absolute(folder).lexically_normal();
  std::filesystem::path own = abs;
  // A path with a trailing slash ("x/Gerber/") has an empty file name. Without this step its
  // parent would be the folder itself and the search would look inside it, not beside it.
  if (own.filename().empty()) own = own.parent_path();
  if (!contains(ascii_lower(file_name_text(own)), "gerber")) return found;
  for (const auto& p : listed) {
    if (sniff_layer_file(p) == FileKind::Excellon) return found;
  }
  std::error_code ec;
  std::vector<std::filesystem::path> siblings;
  // Errors are taken as codes, so a parent folder that cannot be read ends the search without an
  // exception.
  for (std::filesystem::directory_iterator it(own.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code sec;
    if (!it->is_directory(sec) || it->path() == own) continue;
    if (contains(ascii_lower(file_name_text(it->path())), "drill")) siblings.push_back(it->path());
  }
  // A directory iterator gives no particular order; sorting keeps the files and notes the same on
  // every run.
  std::sort(siblings.begin(), siblings.end());
  for (const auto& dir : siblings) {
    // Goes at most one level below the sibling. One that cannot be listed is passed over without a
    // note.
    auto files = list_files_recursive(dir, 1);
    if (!files) continue;
    bool any = false;
    for (const auto& f : *files) {
      if (sniff_layer_file(f) == FileKind::Excellon) {
        found.push_back(f);
        any = true;
      }
    }
    if (any) notes.push_back(fmt::format("已读取相邻文件夹中的钻孔文件：{}", file_name_text(dir)));
  }
  return found;
}

// The first "extrep" file in the order of `paths` that can be read within the limit and is valid
// UTF-8 gives the report. One that fails either test does not end the search, and an empty report
// stands for none.
ExtensionReport find_extension_report(const FileAccess& files,
                                      const std::vector<std::filesystem::path>& paths,
                                      std::uint64_t max_bytes) {
  for (const auto& p : paths) {
    const std::string name = file_name_text(p);
    const auto ext = file_extension(name);
    if (!ext || !ascii_iequals(*ext, "extrep")) continue;
    auto bytes = files.read(p, max_bytes);
    if (!bytes || !is_valid_utf8(*bytes)) continue;
    return read_extrep(*bytes);
  }
  return {};
}

}  // namespace

// Names the sides that came from copper ∩ mask and adds up what the filters removed on them. The
// caller checks that there is at least one such side; with none the sentence would end without a
// pad count.
std::string copper_mask_note(const BoardPads& pads) {
  std::vector<std::string> sides;
  std::uint64_t vias = 0, marks = 0, fingers = 0;
  for (const auto* s : {&pads.top, &pads.bottom}) {
    if (!s->from_copper_mask) continue;
    sides.push_back(s == &pads.top ? fmt::format("顶层 {} 焊盘", s->pad_count)
                                   : fmt::format("底层 {} 焊盘", s->pad_count));
    vias += s->removed_vias;
    marks += s->removed_marks;
    fingers += s->removed_gold_fingers;
  }
  // Counts of zero are left out, and with nothing removed the whole bracket is dropped.
  std::vector<std::string> removed;
  if (vias != 0) removed.push_back(fmt::format("过孔/通孔 {}", vias));
  if (marks != 0) removed.push_back(fmt::format("Mark 点 {}", marks));
  if (fingers != 0) removed.push_back(fmt::format("金手指 {}", fingers));
  const std::string filtered =
      removed.empty() ? std::string() : fmt::format("（已自动过滤 {}）", fmt::join(removed, " / "));
  return fmt::format("未检测到锡膏层，已自动按 铜∩阻焊 提取 {}{}", fmt::join(sides, " / "),
                     filtered);
}

// The switch has no default, so a compiler that warns about unhandled enum values points to a
// newly added kind. A value outside the enum falls through to the last return and ranks with the
// reports.
int layer_kind_rank(LayerKind kind) {
  switch (kind) {
    case LayerKind::Paste:
      return 0;
    case LayerKind::Copper:
      return 1;
    case LayerKind::SolderMask:
      return 2;
    case LayerKind::Silkscreen:
      return 3;
    case LayerKind::PadMaster:
      return 4;
    case LayerKind::Outline:
      return 5;
    case LayerKind::Drill:
      return 6;
    case LayerKind::Mechanical:
      return 7;
    case LayerKind::Assembly:
      return 8;
    case LayerKind::Courtyard:
      return 9;
    case LayerKind::DrillDrawing:
      return 10;
    case LayerKind::DrillGuide:
      return 11;
    case LayerKind::Unknown:
      return 12;
    case LayerKind::Report:
      return 13;
  }
  return 13;
}

namespace {

// What the layer list is ordered by: kind, side, then the lowered name byte-wise (a shorter
// prefix first).
struct LayerOrderKey {
  int kind;
  int side;
  std::string name;
  // Weak rather than strong: two records whose names differ only in case compare as equivalent
  // without being the same.
  std::weak_ordering operator<=>(const LayerOrderKey& o) const {
    if (auto c = kind <=> o.kind; c != 0) return c;
    if (auto c = side <=> o.side; c != 0) return c;
    const int c = name.compare(o.name);
    return c < 0 ? std::weak_ordering::less
                 : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
  }
};

LayerOrderKey layer_order_key(const LayerRecord& r) {
  return {layer_kind_rank(r.layer_class.kind), side_rank(r.layer_class.side),
          unicode_lower(r.name)};
}

// Stable sort by compare_layer_records, each name lowered once.
void sort_layer_records(std::vector<LayerRecord>& records) {
  // The sort moves indices, not records, so keys[i] keeps belonging to records[i] throughout.
  std::vector<LayerOrderKey> keys;
  keys.reserve(records.size());
  for (const LayerRecord& r : records) keys.push_back(layer_order_key(r));
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<LayerRecord> sorted;
  sorted.reserve(records.size());
  // Each index occurs once in `order`, so no record is moved from twice.
  for (const std::size_t i : order) sorted.push_back(std::move(records[i]));
  records = std::move(sorted);
}

}  // namespace

// Lowers both names on every call, which is why sort_layer_records builds its keys once and does
// not sort with this function.
std::weak_ordering compare_layer_records(const LayerRecord& a, const LayerRecord& b) {
  return layer_order_key(a) <=> layer_order_key(b);
}

namespace detail {

// A known kind saves opening the file a second time just to sniff it. Only Gerber files are parsed
// here; a drill file comes back with its kind alone and the caller reads it.
ReadAhead read_layer_file(const std::filesystem::path& path, ObjectBudget* budget,
                          std::uint64_t max_file_bytes, std::optional<FileKind> known_kind) {
  ReadAhead a;
  a.kind = known_kind ? *known_kind : sniff_layer_file(path);
  if (a.kind == FileKind::Gerber) {
    const auto t0 = Clock::now();
    a.parsed = parse_gerber_file(path, budget, max_file_bytes);
    a.parse_time = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0);
  }
  return a;
}

// The counterpart of read_layer_file for bytes already in memory. It also reads a drill file at
// once, as no further disk access is needed for it.
ReadAhead read_layer_bytes(const std::filesystem::path& path, std::string_view bytes,
                           ObjectBudget* budget) {
  ReadAhead a;
  a.kind = sniff_layer_contents(path, bytes);
  if (a.kind == FileKind::Gerber) {
    const auto t0 = Clock::now();
    a.parsed = parse_gerber(bytes, file_name_text(path), budget);
    a.parse_time = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0);
  } else if (a.kind == FileKind::Excellon) {
    a.drill = read_drill_bytes(path, bytes);
  }
  return a;
}

}  // namespace detail

namespace {

// Moves the parsed layer out of `read`, which must not be used for it afterwards. The layer
// becomes shared and const, so copies of the record refer to the same objects.
LayerRecord layer_record(const std::filesystem::path& path, std::uint64_t size,
                         detail::ReadAhead&& read, const ExtensionReport& report,
                         LoadProgress* progress) {
  LayerRecord r;
  r.name = file_name_text(path);
  r.file_size = size;
  r.file_kind = read.kind;
  if (r.file_kind == FileKind::Gerber) {
    // A failed parse keeps the record and stores the error text, so the file still shows up in the
    // layer list.
    if (read.parsed && *read.parsed) {
      r.gerber_layer = std::make_shared<const GerberLayer>(std::move(**read.parsed));
    } else if (read.parsed) {
      r.parse_error = error_text(read.parsed->error());
    }
    r.parse_time = read.parse_time;
    // Runs after a failed parse too, then with a null layer, leaving the name and the extension
    // report to decide.
    r.layer_class = identify_layer(r.name, r.gerber_layer.get(), report);
  } else {
    r.layer_class = fixed_class(r.file_kind);
  }
  // Relaxed order is enough: the counter only shows progress, and no thread reads a record on the
  // strength of it.
  if (progress != nullptr) progress->done.fetch_add(1, std::memory_order_relaxed);
  r.path = path;
  return r;
}

}  // namespace

// The first match in list order wins, so the records have to be sorted before the call. Only
// parsed layers of the given group take part.
ChosenLayers choose_layers(const std::vector<LayerRecord>& layers, const std::string& group) {
  ChosenLayers c;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const LayerRecord& r = layers[i];
    if (!r.gerber_layer || !in_board_group(r, group)) continue;
    const LayerClass& lc = r.layer_class;
    if (lc.kind == LayerKind::Paste && lc.side == LayerSide::Top && !c.top_paste) c.top_paste = i;
    if (lc.kind == LayerKind::Paste && lc.side == LayerSide::Bottom && !c.bottom_paste) {
      c.bottom_paste = i;
    }
    // An outline layer without objects is passed over for the next one, whereas an empty paste
    // layer is still chosen.
    if (lc.kind == LayerKind::Outline && !c.outline_layer && !r.gerber_layer->objects.empty()) {
      c.outline_layer = i;
    }
  }
  return c;
}

// Each draw becomes one path and each region adds its contours, with nothing joined: a rectangle
// drawn as four separate lines gives four entries. Objects of other kinds, such as flashes, add
// nothing.
PolygonSet outline_from_layer(const GerberLayer& layer) {
  PolygonSet out;
  for (const GerberObject& o : layer.objects) {
    if (const auto* d = std::get_if<Draw>(&o.kind)) {
      out.emplace_back(d->path.begin(), d->path.end());
    } else if (const auto* r = std::get_if<Region>(&o.kind)) {
      out.insert(out.end(), r->contours.begin(), r->contours.end());
    }
  }
  return out;
}

// Flashes become round holes and two-point draws become slots. Objects that are not dark are
// skipped, as are those without an aperture or with a size outside hole_size_ok.
std::vector<Hole> holes_from_gerber_drill(const GerberLayer& layer, std::string_view file_name) {
  std::vector<Hole> holes;
  for (const GerberObject& o : layer.objects) {
    if (o.polarity != Polarity::Dark) continue;
    Hole h;
    h.file = std::string(file_name);
    if (const auto* f = std::get_if<Flash>(&o.kind)) {
      if (!f->aperture) continue;
      // A scale of 0 is read as unscaled. Otherwise a 0.5 aperture at scale 2 gives a hole of 1.0.
      const double scale = f->scale == 0.0 ? 1.0 : f->scale;
      const double d = aperture_size(*f->aperture) * scale;
      if (!hole_size_ok(d)) continue;
      h.x = f->x;
      h.y = f->y;
      h.diameter = d;
      holes.push_back(std::move(h));
    } else if (const auto* dr = std::get_if<Draw>(&o.kind)) {
      // Only a path of exactly two points is a straight slot; longer paths are left out as a
      // whole.
      if (!dr->aperture || dr->path.size() != 2) continue;
      const double d = aperture_size(*dr->aperture);
      const Point a = dr->path[0];
      const Point b = dr->path[1];
      // The length is taken between the end points, without the aperture's width. From (0, 0) to
      // (9, 12) it is exactly 15 and still passes; anything longer is dropped.
      if (!hole_size_ok(d) || std::hypot(b.x - a.x, b.y - a.y) > 15.0) continue;
      // Such a slot keeps its first end point as position (Excellon slots keep their midpoint);
      // the pad filters normalise both forms.
      h.x = a.x;
      h.y = a.y;
      h.kind = HoleKind::Slot;
      h.end = b;
      h.diameter = d;
      holes.push_back(std::move(h));
    }
  }
  return holes;
}

namespace {

// Layers that are the board itself (a drill layer only when it holds holes, not a drawing of
// them), and drawings about it.
bool makes_board(const LayerRecord& r) {
  switch (r.layer_class.kind) {
    case LayerKind::Copper:
    case LayerKind::Paste:
    case LayerKind::SolderMask:
      return true;
    case LayerKind::Drill:
      return r.gerber_layer && gerber_drill_gives_holes(*r.gerber_layer);
    default:
      return false;
  }
}

// A drill layer that makes_board turns down counts as a drawing. Silkscreen, outline, pad master
// and unknown layers are in neither group, so they reach the box only through the last fallback of
// board_bbox.
bool is_drawing(const LayerRecord& r) {
  const LayerKind kind = r.layer_class.kind;
  return kind == LayerKind::Mechanical || kind == LayerKind::Assembly ||
         kind == LayerKind::Courtyard || kind == LayerKind::DrillDrawing ||
         kind == LayerKind::DrillGuide || kind == LayerKind::Report ||
         (kind == LayerKind::Drill && !makes_board(r));
}

}  // namespace

// Tries its sources in turn and returns the first valid box: the outline layer, the layers that
// make the board, the holes, then the layers that are not drawings. The last result may be invalid
// when nothing has an extent. `from_board_layers` is set for the second and third source only.
BBox board_bbox(const std::vector<LayerRecord>& layers, std::optional<std::size_t> outline_layer,
                const std::string& group, std::span<const Hole> holes, bool* from_board_layers) {
  if (from_board_layers != nullptr) *from_board_layers = false;
  if (const GerberLayer* ol = layer_of(layers, outline_layer)) {
    const BBox b = layer_bbox(*ol);
    if (bbox_valid(b)) return b;
  }
  // With no matching layer the box keeps its initial state, which the bbox_valid tests below tell
  // apart from a real one.
  auto objects_of = [&](auto&& wanted) {
    BBox b;
    for (const LayerRecord& r : layers) {
      if (!r.gerber_layer || !in_board_group(r, group) || !wanted(r)) continue;
      bbox_add(b, layer_bbox(*r.gerber_layer));
    }
    return b;
  };
  // The layers that make the board; drawing sheets, assembly and mechanical layers often
  // hold frames, tables and notes far beyond it. Without any, the holes of its drill files.
  BBox b = objects_of(makes_board);
  if (!bbox_valid(b)) {
    for (const Hole& h : holes) {
      // A negative diameter counts as 0, so the hole adds a point and not a box turned inside out.
      const double r = std::max(h.diameter, 0.0) / 2.0;
      BBox hb{h.x - r, h.y - r, h.x + r, h.y + r};
      // The square around the end point is added through two opposite corners. With h at (0, 0),
      // the end at (4, 0) and diameter 1, the box runs from -0.5 to 4.5 in x.
      if (h.kind == HoleKind::Slot) {
        bbox_add(hb, Point{h.end.x - r, h.end.y - r});
        bbox_add(hb, Point{h.end.x + r, h.end.y + r});
      }
      if (bbox_valid(hb)) bbox_add(b, hb);
    }
  }
  if (bbox_valid(b)) {
    if (from_board_layers != nullptr) *from_board_layers = true;
    return b;
  }
  // Without any of them: whatever else is there, drawings still left out.
  return objects_of([](const LayerRecord& r) { return !is_drawing(r); });
}

namespace detail {

// Used both when pad extraction reports that memory ran out and by the guard around the whole
// load, so the caller gets the same error either way.
IoError out_of_memory_error() {
  return IoError{std::make_error_code(std::errc::not_enough_memory),
                 fmt::format("{}，无法完成加载", kOutOfMemoryText)};
}

// `progress`, `read_ahead` and `memory` may be null. Results in `read_ahead` are used up: their
// layers and drill data are moved into the board. `look_beside` searches the disk directly and not
// through `files`, so it belongs with a null `memory`.
kv::expected<Board, IoError> load_folder(const std::filesystem::path& folder,
                                         const std::shared_ptr<LoadProgress>& progress,
                                         bool extract_pads, bool look_beside,
                                         const LoadLimits& limits, ReadAheadFiles* read_ahead,
                                         const MemoryFolder* memory) {
  const auto t0 = Clock::now();
  const FileAccess files(memory);
  // Files read ahead are known already. The listing sniffs files only in a folder with
  // subfolders; those are read below as the kind found, the others are sniffed as they are
  // read (the listing runs on this thread; the map is only read later).
  std::unordered_map<std::string, FileKind> sniffed;
  const auto kind_of = [read_ahead, &sniffed, &files](const std::filesystem::path& p) {
    if (read_ahead != nullptr) {
      // Not entered in `sniffed`, because the loop below takes the result read ahead and never
      // asks for its kind.
      if (const ReadAhead* a = find_read_ahead(*read_ahead, p)) return a->kind;
    }
    const FileKind k = files.sniff(p);
    sniffed.emplace(p.string(), k);
    return k;
  };
  // Goes up to three levels below the folder. Only a failure to list the folder itself ends the
  // load; subfolders that cannot be listed are skipped.
  auto listed = list_files_recursive(files, folder, 3, kind_of);
  if (!listed) return kv::unexpected(std::move(listed).error());
  std::vector<std::filesystem::path> paths = std::move(*listed);
  std::vector<std::string> extra_notes;
  if (look_beside) {
    auto beside = drill_files_beside(folder, paths, extra_notes);
    paths.insert(paths.end(), beside.begin(), beside.end());
  }
  // Files from subfolders and from beside the folder were appended at the end, so the list may be
  // out of path order.
  if (!std::is_sorted(paths.begin(), paths.end())) std::sort(paths.begin(), paths.end());
  // unique removes only neighbours and so relies on the sort. A path left in twice would be parsed
  // and charged to the budget twice.
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  if (progress) {
    // The counts are stored before the stage, so whoever sees Parsing also sees this load's total.
    progress->total.store(paths.size());
    progress->done.store(0);
    progress->stage.store(LoadStage::Parsing);
  }

  Board board;
  board.source_path = folder;
  // Has to be complete before the loop, where every Gerber file is identified with it.
  board.extension_report = find_extension_report(files, paths, limits.max_file_bytes);

  // Largest files first, so that no big file starts last and keeps one core busy alone;
  // each record still lands at its own index.
  std::vector<std::uint64_t> sizes(paths.size());
  // A size that cannot be had counts as 0: the file moves to the end of the order but is still
  // tried.
  const auto size_of = [&](std::size_t i) { sizes[i] = files.size(paths[i]).value_or(0); };
  if (memory != nullptr) {
    for (std::size_t i = 0; i < paths.size(); ++i) size_of(i);
  } else {
    for_each_in_order(paths.size(), size_of);  // a look-up on disk each
  }
  const std::vector<std::size_t> order =
      largest_first(paths.size(), [&](std::size_t i) { return sizes[i]; });
  // Sized in advance, so that threads write to separate elements without a lock and the result
  // does not depend on which parse ends first.
  std::vector<LayerRecord> records(paths.size());
  std::vector<std::optional<DrillReadAhead>> drills(paths.size());
  const ExtensionReport& report = board.extension_report;
  // One budget for all files: many small files can reach the limit together as well as one large
  // one.
  ObjectBudget budget(limits.max_board_objects);
  for_each_in_order(
      order.size(),
      [&](std::size_t k) {
        const std::size_t i = order[k];
        const std::filesystem::path& path = paths[i];
        ReadAhead* ahead = read_ahead != nullptr ? find_read_ahead(*read_ahead, path) : nullptr;
        const std::string* held = files.held_bytes(path);
        // A result read ahead comes first, then bytes held in memory, then the disk.
        if (ahead == nullptr && held != nullptr) {
          records[i] = layer_record(path, sizes[i], read_layer_bytes(path, *held, &budget), report,
                                    progress.get());
        } else if (ahead == nullptr) {
          const auto known = sniffed.find(path.string());
          records[i] = layer_record(
              path, sizes[i],
              read_layer_file(path, &budget, limits.max_file_bytes,
                              known != sniffed.end() ? std::optional(known->second) : std::nullopt),
              report, progress.get());
        } else {
          // Charged as its own parse would have been (a complete parse charges every object).
          if (ahead->parsed && *ahead->parsed) {
            const std::uint64_t n = (*ahead->parsed)->objects.size();
            // fetch_add returns the total before the addition, so n is added once more. With 90
            // used, 20 new and a limit of 100, the test sees 110 and raises the flag.
            if (budget.used.fetch_add(n) + n > budget.limit) budget.exceeded.store(true);
          }
          // Taken out here because layer_record does not carry drill data over into the record.
          drills[i] = std::move(ahead->drill);
          records[i] = layer_record(path, sizes[i], std::move(*ahead), report, progress.get());
        }
        // A drill file is read here, beside the parses; its holes are placed once the board is
        // known.
        if (records[i].file_kind == FileKind::Excellon && !drills[i]) {
          drills[i] = held != nullptr ? read_drill_bytes(path, *held)
                                      : read_drill_ahead(path, limits.max_file_bytes);
        }
      },
      // Every chunked parse is helped, also by threads that still have files of their own. A
      // folder's files go by size alone, and a small file can be a slow one (macro flashes,
      // arcs): one of the few large parses would otherwise end long after the others. (An
      // archive's parses go by what their texts suggest they cost; there the threads help
      // only the very largest early, see zip_load.cpp.)
      [](bool) { return help_gerber_parses(true); });
  DrillReadAheads drill_reads;
  // From here on drill data is found by path, because the sort below breaks the match between
  // record and path indices.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (drills[i]) drill_reads.emplace(paths[i].string(), std::move(*drills[i]));
  }
  drills.clear();
  const auto too_many_objects = [&] {
    return kv::unexpected(IoError{
        std::make_error_code(std::errc::file_too_large),
        fmt::format(
            "Gerber 图形与钻孔总数超过 {} 个的上限，已停止加载（资料过大，或混入了其他文件）",
            limits.max_board_objects)});
  };
  // Checked after the loop, when every parse has ended. Drill holes are not in the total yet; they
  // are added in the second check below.
  if (budget.exceeded.load()) return too_many_objects();
  if (progress) progress->stage.store(LoadStage::Building);

  // The bottom side has to be set before the sort, since the side is part of the sort key. The
  // sort in turn comes before grouping and choosing, which refer to records by index.
  place_numbered_copper(records);
  sort_layer_records(records);
  // A folder with the files of several boards: the choices below keep to the first board.
  BoardGroups groups = find_board_groups(records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // of_record matches the records index by index, so nothing may reorder them after
    // find_board_groups.
    records[i].board_group = std::move(groups.of_record[i]);
  }
  board.board_groups = std::move(groups.names);
  // The first group is the one loaded. Without groups the name stays as it was and no note about
  // groups is added.
  if (!board.board_groups.empty()) board.board_group = board.board_groups.front();
  board.layers = std::move(records);
  const ChosenLayers chosen = choose_layers(board.layers, board.board_group);
  board.top_paste = chosen.top_paste;
  board.bottom_paste = chosen.bottom_paste;
  board.outline_layer = chosen.outline_layer;
  if (const GerberLayer* ol = layer_of(board.layers, board.outline_layer)) {
    board.outline = outline_from_layer(*ol);
  }
  std::vector<std::string> size_notes;
  for (const LayerRecord& r : board.layers) {
    // A file of exactly the limit gets no note. The shift by 20 turns bytes into MB for the text:
    // 268435456 becomes 256.
    if (r.file_size > limits.max_file_bytes &&
        (r.file_kind == FileKind::Gerber || r.file_kind == FileKind::Excellon)) {
      size_notes.push_back(
          fmt::format("文件 {} 超过 {} MB 的上限，未读取", r.name, limits.max_file_bytes >> 20));
    }
  }
  // The box the holes are placed in (a drill file without header is read in the format that
  // puts its holes on the board), then the box once more with the holes, which count only
  // when no layer of the board gave one.
  bool box_from_board_layers = false;
  board.bbox = board_bbox(board.layers, board.outline_layer, board.board_group);
  // Needs the box set just above and gets the drill files read in the loop.
  BoardHoles holes = gather_board_holes(board, limits.max_file_bytes, &drill_reads, &files);
  board.holes = std::move(holes.holes);
  // Gerber objects and holes share one limit: 95 objects and 10 holes exceed a limit of 100,
  // though neither does alone.
  if (budget.used.load() + board.holes.size() > limits.max_board_objects) {
    return too_many_objects();
  }
  board.bbox = board_bbox(board.layers, board.outline_layer, board.board_group, board.holes,
                          &box_from_board_layers);

  // Left at its defaults when no pads are wanted, so the checks on it below find no side taken
  // from copper ∩ mask.
  BoardPads pads;
  if (extract_pads) {
    pads = extract_board_pads(board, limits.max_side_pads);
    // Running out of memory on one side fails the load, so that a board with that side's pads
    // missing is not mistaken for a complete one.
    if (pads.top.out_of_memory || pads.bottom.out_of_memory) {
      return kv::unexpected(out_of_memory_error());
    }
    // Only the pad lists are moved out; the counts and flags in `pads` are still read for the
    // messages below.
    board.top_pads = std::move(pads.top.pads);
    board.bottom_pads = std::move(pads.bottom.pads);
  }

  if (pads.top.from_copper_mask || pads.bottom.from_copper_mask) {
    board.summary = copper_mask_note(pads);
    board.messages.push_back(*board.summary);
  } else if (!board.top_paste && !board.bottom_paste) {
    // The hint depends on the layers at hand: with a pair on either side the pads can be taken
    // from copper ∩ mask on request, otherwise the user is told to pick a source layer.
    const bool pair = copper_mask_pair(board, LayerSide::Top).has_value() ||
                      copper_mask_pair(board, LayerSide::Bottom).has_value();
    board.messages.push_back(
        pair ? "未检测到锡膏层 (.gtp/.gbp)，点击「开始自动开孔」将自动按 铜∩阻焊 提取"
             : "未检测到锡膏层 (.gtp/.gbp)，可右键图层指定开孔来源");
  }
  // Without an outline layer the box is an estimate, and the wording tells which fallback of
  // board_bbox gave it.
  if (!board.outline_layer) {
    board.messages.push_back(
        box_from_board_layers
            ? "缺少板框层 (.gko/.gm1)，已按铜箔、阻焊、锡膏与钻孔的外包框估算板尺寸"
            : "缺少板框层 (.gko/.gm1)，已按所有图元外包框估算板尺寸");
  }
  if (board.holes.empty()) {
    board.messages.push_back("未检测到钻孔文件 (.drl/.d/.txt)，无法执行过孔干涉与通孔排除");
  }
  // Counts the warnings of every parsed layer, including those of board groups that were not
  // chosen.
  std::size_t warnings = 0;
  for (const LayerRecord& r : board.layers) {
    if (r.gerber_layer) warnings += r.gerber_layer->warnings.size();
  }
  if (warnings > 0) {
    board.messages.push_back(
        fmt::format("Gerber 解析产生 {} 条格式告警（可能缺少光圈/坐标定义）", warnings));
  }
  if (!board.board_groups.empty()) {
    board.messages.push_back(board_groups_note(board.board_groups, board.board_group));
  }
  board.messages.insert(board.messages.end(), holes.notes.begin(), holes.notes.end());
  board.messages.insert(board.messages.end(), extra_notes.begin(), extra_notes.end());
  board.messages.insert(board.messages.end(), size_notes.begin(), size_notes.end());
  // A refused side does not fail the load; its reason is passed on as a message.
  for (const SideExtraction* s : {&pads.top, &pads.bottom}) {
    if (s->refused) board.messages.push_back(*s->refused);
  }
  // Covers this call only, not the time spent earlier on files read ahead.
  board.load_time = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0);
  return board;
}

}  // namespace detail

// Loads from disk with nothing read ahead, and also looks for drill files beside the folder.
kv::expected<Board, IoError> load_board_from_folder(const std::filesystem::path& folder,
                                                    const std::shared_ptr<LoadProgress>& progress,
                                                    bool extract_pads, const LoadLimits& limits) {
  // The second function supplies the result when memory runs out, so the caller gets an IoError
  // like any other.
  return guard_memory(
      [&] { return detail::load_folder(folder, progress, extract_pads, true, limits); },
      [] { return kv::expected<Board, IoError>(kv::unexpected(detail::out_of_memory_error())); });
}

}  // namespace kv
