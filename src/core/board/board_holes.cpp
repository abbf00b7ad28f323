#include "core/board/board_holes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/board/in_order.h"
#include "core/board/loader.h"
#include "core/pads/cell_index.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace kv {

namespace {

// Pads larger than this are no landing places of holes (planes, outlines).
constexpr double kMaxPadSize = 10.0;  // mm
constexpr double kPadSlack = 0.1;     // mm around a pad
constexpr std::uint64_t kMaxPadCells = 64;

std::optional<unsigned> small_count(std::string_view v) {
  v = trim(v);
  if (v.empty() || v.size() > 2 ||
      !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<unsigned>(std::stoul(std::string(v)));
}

std::optional<bool> yes_no(std::string_view v) {
  const std::string up = ascii_upper(trim(v));
  if (up == "YES" || up == "Y" || up == "ON") return true;
  if (up == "NO" || up == "N" || up == "OFF") return false;
  return std::nullopt;
}

bool any_set(const DrillDefaults& d) {
  return d.metric || d.leading_zeros || d.int_digits || d.dec_digits || d.incremental;
}

// The pad boxes of the chosen board's copper, mask and paste layers: where holes land.
struct PadSpots {
  std::vector<BBox> boxes;
  CellIndex cells{0.5};  // 2 mm cells

  std::size_t hits(const std::vector<Hole>& holes) const {
    std::size_t n = 0;
    for (const Hole& h : holes) {
      const Point p = h.kind == HoleKind::Slot ? Point{(h.x + h.end.x) / 2, (h.y + h.end.y) / 2}
                                               : Point{h.x, h.y};
      bool hit = false;
      visit_neighbourhood(cells, p, [&](std::uint32_t i) {
        const BBox& b = boxes[i];
        hit = hit || (p.x >= b.min_x - kPadSlack && p.x <= b.max_x + kPadSlack &&
                      p.y >= b.min_y - kPadSlack && p.y <= b.max_y + kPadSlack);
      });
      n += hit;
    }
    return n;
  }
};

PadSpots pad_spots(const Board& board) {
  std::vector<const GerberLayer*> layers;
  for (const LayerRecord& r : board.layers) {
    const LayerKind k = r.layer_class.kind;
    if (r.gerber_layer && in_board_group(r, board.board_group) &&
        (k == LayerKind::Copper || k == LayerKind::SolderMask || k == LayerKind::Paste ||
         k == LayerKind::PadMaster)) {
      layers.push_back(r.gerber_layer.get());
    }
  }
  // Each layer's candidate boxes (and the cells they take) are found in parallel, then
  // entered in layer order into lists sized once: grown step by step, they moved their
  // entries and faulted in fresh pages at each step, on the board's critical path.
  PadSpots s;
  std::vector<std::vector<BBox>> found(layers.size());
  std::vector<std::size_t> cells(layers.size(), 0);
  for_each_in_order(layers.size(), [&](std::size_t i) {
    for (const GerberObject& o : layers[i]->objects) {
      if (o.polarity != Polarity::Dark || std::holds_alternative<Draw>(o.kind)) continue;
      const BBox& b = o.bbox;
      if (!bbox_valid(b) || b.max_x - b.min_x > kMaxPadSize || b.max_y - b.min_y > kMaxPadSize) {
        continue;
      }
      found[i].push_back(b);
      const std::uint64_t n = s.cells.range_of(b).count();
      if (n <= kMaxPadCells) cells[i] += n;
    }
  });
  std::size_t total_boxes = 0, total_cells = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    total_boxes += found[i].size();
    total_cells += cells[i];
  }
  s.boxes.reserve(total_boxes);
  s.cells.reserve(total_cells);
  for (const std::vector<BBox>& boxes : found) {
    for (const BBox& b : boxes) {
      if (s.cells.insert_box(static_cast<std::uint32_t>(s.boxes.size()), b, kMaxPadCells)) {
        s.boxes.push_back(b);
      }
    }
  }
  s.cells.finish();
  return s;
}

BBox holes_box(const std::vector<Hole>& holes) {
  BBox b;
  for (const Hole& h : holes) bbox_add(b, Point{h.x, h.y});
  return b;
}

std::size_t inside_box(const std::vector<Hole>& holes, const BBox& box) {
  std::size_t n = 0;
  for (const Hole& h : holes) {
    n += h.x >= box.min_x - 1.0 && h.x <= box.max_x + 1.0 && h.y >= box.min_y - 1.0 &&
         h.y <= box.max_y + 1.0;
  }
  return n;
}

// How far the holes lie outside the board box (0 when the boxes overlap).
double gap_to_board(const BBox& holes, const BBox& board) {
  const double dx = std::max({0.0, holes.min_x - board.max_x, board.min_x - holes.max_x});
  const double dy = std::max({0.0, holes.min_y - board.max_y, board.min_y - holes.max_y});
  return std::max(dx, dy);
}

// Other readings of a file that leaves its unit or digits open: the other unit, and one
// integer (or, with trailing zeros kept, decimal) digit more or fewer.
std::vector<DrillDefaults> alternative_formats(const DrillFile& f, const DrillDefaults& given) {
  const bool units_open = !f.units_declared && !given.metric;
  const bool digits_open =
      !f.digits_declared && !given.int_digits && !given.dec_digits && f.implied_decimal_words > 0;
  std::vector<DrillDefaults> out;
  std::vector<bool> units{f.metric};
  if (units_open) units.push_back(!f.metric);
  for (bool metric : units) {
    const unsigned i0 = metric ? 3u : 2u;
    const unsigned d0 = metric ? 3u : 4u;
    std::vector<std::pair<unsigned, unsigned>> digits{{f.int_digits, f.dec_digits}};
    if (digits_open) {
      digits = {{i0, d0}};
      if (f.leading_zeros) {
        digits.push_back({i0 + 1, d0});
        digits.push_back({i0 - 1, d0});
      } else {
        digits.push_back({i0, d0 + 1});
        digits.push_back({i0, d0 - 1});
      }
    }
    for (const auto& [i, d] : digits) {
      DrillDefaults c = given;
      c.metric = metric;
      c.leading_zeros = f.leading_zeros;
      if (i > 0) c.int_digits = i;
      if (d > 0) c.dec_digits = d;
      out.push_back(c);
    }
  }
  return out;
}

struct DrillText {
  std::string text;
  bool ok = false;
};

DrillText drill_text(std::string&& bytes) {
  if (is_valid_utf8(bytes)) return {std::move(bytes), true};
  return {decode_utf8_lossy(bytes), true};
}

DrillText read_drill_text(const FileAccess& files, const std::filesystem::path& path,
                          std::uint64_t max_bytes) {
  auto bytes = files.read(path, max_bytes);
  if (!bytes) return {};
  return drill_text(std::move(*bytes));
}

// The parameter file of a drill file in the same folder: "<name>.param", else
// "nc_param.txt", else the only "*.drl.param".
const LayerRecord* parameter_file(const Board& board, const LayerRecord& drill) {
  const std::filesystem::path folder = drill.path.parent_path();
  const LayerRecord* nc_param = nullptr;
  const LayerRecord* drl_param = nullptr;
  std::size_t drl_params = 0;
  for (const LayerRecord& r : board.layers) {
    if (r.file_kind == FileKind::Excellon || r.file_kind == FileKind::Gerber ||
        r.path.parent_path() != folder) {
      continue;
    }
    if (ascii_iequals(r.name, drill.name + ".param")) return &r;
    if (ascii_iequals(r.name, "nc_param.txt")) nc_param = &r;
    if (ends_with(ascii_lower(r.name), ".drl.param")) drl_param = &r, ++drl_params;
  }
  if (nc_param) return nc_param;
  return drl_params == 1 ? drl_param : nullptr;
}

}  // namespace

bool gerber_drill_gives_holes(const GerberLayer& layer) {
  if (auto it = layer.file_attributes.find(".FileFunction"); it != layer.file_attributes.end()) {
    const std::string_view f = it->second;
    if (f.starts_with("Plated") || f.starts_with("NonPlated")) return true;
  }
  if (layer.objects.empty()) return false;
  return std::all_of(layer.objects.begin(), layer.objects.end(), [](const GerberObject& o) {
    const auto* flash = std::get_if<Flash>(&o.kind);
    return flash && flash->aperture && flash->aperture->shape == ApertureShape::Circle;
  });
}

DrillDefaults parse_drill_parameters(std::string_view text) {
  DrillDefaults d;
  std::optional<bool> suppress_lead, suppress_trail;
  for (std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    const std::size_t ws = line.find_first_of(" \t");
    if (ws == std::string_view::npos) continue;
    const std::string key = ascii_upper(line.substr(0, ws));
    const std::string_view value = trim(line.substr(ws));
    const std::string up = ascii_upper(value);
    if (key == "INTEGER-PLACES") {
      if (auto n = small_count(value)) d.int_digits = *n;
    } else if (key == "DECIMAL-PLACES") {
      if (auto n = small_count(value)) d.dec_digits = *n;
    } else if (key == "FORMAT") {
      const std::size_t dot = value.find('.');
      if (dot != std::string_view::npos) {
        const auto i = small_count(value.substr(0, dot));
        const auto f = small_count(value.substr(dot + 1));
        if (i && f) d.int_digits = *i, d.dec_digits = *f;
      }
    } else if (key == "OUTPUT-UNITS") {
      if (up == "ENGLISH" || up == "INCH" || up == "INCHES" || up == "IMPERIAL") d.metric = false;
      if (up == "METRIC" || up == "MM" || up == "MILLIMETERS" || up == "MILLIMETRES")
        d.metric = true;
    } else if (key == "SUPPRESS-LEAD-ZEROES" || key == "SUPPRESS-LEAD-ZEROS") {
      suppress_lead = yes_no(value);
    } else if (key == "SUPPRESS-TRAIL-ZEROES" || key == "SUPPRESS-TRAIL-ZEROS") {
      suppress_trail = yes_no(value);
    } else if (key == "COORDINATES") {
      if (up == "ABSOLUTE") d.incremental = false;
      if (up == "INCREMENTAL") d.incremental = true;
    }
  }
  // Suppressed leading zeros leave the trailing ones: the digits count from the right.
  if (suppress_lead == true) {
    d.leading_zeros = false;
  } else if (suppress_trail || suppress_lead) {
    d.leading_zeros = true;
  }
  return d;
}

std::string drill_format_text(const DrillFile& f) {
  const char* unit = f.metric ? "公制" : "英制";
  if (f.implied_decimal_words == 0) return fmt::format("{}（坐标带小数点）", unit);
  const unsigned i = f.int_digits > 0 ? f.int_digits : (f.metric ? 3u : 2u);
  const unsigned d = f.dec_digits > 0 ? f.dec_digits : (f.metric ? 3u : 4u);
  return fmt::format("{} {}:{} {}", unit, i, d, f.leading_zeros ? "保留前导零" : "保留后导零");
}

namespace {

// A drill file read as far as it can be before the board's pad spots are at hand.
struct DrillPlan {
  BoardHoles out;    // a Gerber drill layer's holes; notes so far
  bool done = true;  // nothing more to read (a Gerber drill layer, a file that cannot be read)
  const DrillReadAhead* ahead = nullptr;
  DrillText own;  // the text, when it was read here
  DrillFile file;
  std::vector<DrillDefaults> others;  // the readings to choose from, this one first
  // The readings of others[1 …], when they were made ahead (with no format given).
  std::vector<DrillFile> other_readings;

  std::string_view text() const { return ahead != nullptr ? ahead->text : own.text; }
  bool needs_spots() const { return !done && others.size() > 1 && !file.holes.empty(); }
};

DrillPlan plan_drill_file(const Board& board, const LayerRecord& r, const FileAccess& files,
                          std::uint64_t max_file_bytes, DrillReadAhead* ahead) {
  DrillPlan plan;
  if (r.layer_class.kind == LayerKind::Drill && r.gerber_layer && r.file_kind == FileKind::Gerber) {
    if (gerber_drill_gives_holes(*r.gerber_layer)) {
      plan.out.holes = holes_from_gerber_drill(*r.gerber_layer, r.name);
    }
    return plan;
  }
  plan.ahead = ahead;
  if (ahead == nullptr) plan.own = read_drill_text(files, r.path, max_file_bytes);
  if (!(ahead != nullptr ? ahead->ok : plan.own.ok)) return plan;
  plan.done = false;
  const std::string_view text = plan.text();
  DrillDefaults given;
  if (const LayerRecord* param = parameter_file(board, r)) {
    if (auto bytes = files.read(param->path, max_file_bytes)) {
      given = parse_drill_parameters(decode_utf8_lossy(*bytes));
    }
    if (any_set(given)) {
      DrillFile probe = read_excellon(text, r.name, given);
      plan.out.notes.push_back(fmt::format("钻孔文件 {} 的坐标格式取自 {}（{}）", r.name,
                                           param->name, drill_format_text(probe)));
    }
  }
  if (ahead != nullptr && !any_set(given)) {
    plan.file = std::move(ahead->reading);
    plan.other_readings = std::move(ahead->other_readings);
  } else {
    plan.file = read_excellon(text, r.name, given);
  }
  plan.others = alternative_formats(plan.file, given);
  if (plan.other_readings.size() + 1 != plan.others.size()) plan.other_readings.clear();
  return plan;
}

// The holes and notes of one drill file of the board; `spots` is given when the plan needs it.
BoardHoles finish_drill_file(const Board& board, const LayerRecord& r, DrillPlan& plan,
                             const PadSpots* spots) {
  BoardHoles out = std::move(plan.out);
  if (plan.done) return out;
  DrillFile& file = plan.file;
  const std::vector<DrillDefaults>& others = plan.others;
  if (plan.needs_spots()) {
    // The reading whose holes land on the pads (or, without pads, inside the board box).
    const auto score = [&](const DrillFile& f) {
      return spots->boxes.empty() ? inside_box(f.holes, board.bbox) : spots->hits(f.holes);
    };
    // The other readings are read and scored in parallel; the first best one wins, as in
    // reading order.
    const std::string_view text = plan.text();
    std::vector<std::optional<DrillFile>> readings(others.size());
    std::vector<std::size_t> scores(others.size(), 0);
    for_each_in_order(others.size(), [&](std::size_t k) {
      if (k == 0) {
        scores[0] = score(file);
        return;
      }
      readings[k] = k <= plan.other_readings.size() ? std::move(plan.other_readings[k - 1])
                                                    : read_excellon(text, r.name, others[k]);
      scores[k] = score(*readings[k]);
    });
    std::optional<DrillFile> best;
    std::size_t best_score = scores[0];
    for (std::size_t k = 1; k < others.size(); ++k) {
      if (scores[k] > best_score) best_score = scores[k], best = std::move(readings[k]);
    }
    if (best && best_score * 2 >= best->holes.size()) {
      file = std::move(*best);
      out.notes.push_back(fmt::format("钻孔文件 {} 未写明坐标单位与格式，已按与焊盘吻合的 {} 读取",
                                      r.name, drill_format_text(file)));
    }
  }
  if (bbox_valid(board.bbox) && !file.holes.empty()) {
    const double size =
        std::max(board.bbox.max_x - board.bbox.min_x, board.bbox.max_y - board.bbox.min_y);
    if (gap_to_board(holes_box(file.holes), board.bbox) > size) {
      out.notes.push_back(
          fmt::format("钻孔文件 {} 的孔位远在板外（按 {} 读取），坐标格式可能不对，请核对", r.name,
                      drill_format_text(file)));
    }
  }
  if (std::any_of(file.holes.begin(), file.holes.end(),
                  [](const Hole& h) { return h.diameter == 0.0; })) {
    out.notes.push_back(fmt::format("钻孔文件 {} 未给出刀具尺寸，孔径按 0 记录", r.name));
  }
  out.holes = std::move(file.holes);
  return out;
}

}  // namespace

namespace {

DrillReadAhead drill_read_ahead(const std::filesystem::path& path, DrillText&& t) {
  DrillReadAhead a;
  if (!t.ok) return a;
  a.ok = true;
  a.text = std::move(t.text);
  const std::string name = file_name_text(path);
  a.reading = read_excellon(a.text, name, DrillDefaults{});
  if (a.reading.holes.empty()) return a;
  // A file that leaves its format open is read in every format in question here, beside the
  // other files, rather than once the board is known.
  const std::vector<DrillDefaults> others = alternative_formats(a.reading, DrillDefaults{});
  a.other_readings.resize(others.size() - 1);
  for_each_in_order(a.other_readings.size(), [&](std::size_t k) {
    a.other_readings[k] = read_excellon(a.text, name, others[k + 1]);
  });
  return a;
}

}  // namespace

DrillReadAhead read_drill_ahead(const std::filesystem::path& path, std::uint64_t max_file_bytes) {
  return drill_read_ahead(path, read_drill_text(FileAccess(), path, max_file_bytes));
}

DrillReadAhead read_drill_bytes(const std::filesystem::path& path, std::string_view bytes) {
  return drill_read_ahead(path, drill_text(std::string(bytes)));
}

BoardHoles gather_board_holes(const Board& board, std::uint64_t max_file_bytes,
                              DrillReadAheads* ahead, const FileAccess* reader) {
  const FileAccess disk;
  const FileAccess& access = reader != nullptr ? *reader : disk;
  // The drill files are read in parallel, largest first; holes and notes keep layer order.
  std::vector<const LayerRecord*> files;
  for (const LayerRecord& r : board.layers) {
    if (!in_board_group(r, board.board_group)) continue;
    const bool gerber_drill =
        r.layer_class.kind == LayerKind::Drill && r.gerber_layer && r.file_kind == FileKind::Gerber;
    if (gerber_drill || r.file_kind == FileKind::Excellon) files.push_back(&r);
  }
  const std::vector<std::size_t> order =
      largest_first(files.size(), [&](std::size_t i) { return files[i]->file_size; });
  // First every file as far as it goes without the pad spots; then, only when a file needs
  // them, the spots, with every thread free to help; then the choices and notes.
  std::vector<DrillPlan> plans(files.size());
  for_each_in_order(order.size(), [&](std::size_t k) {
    const LayerRecord& r = *files[order[k]];
    DrillReadAhead* read = nullptr;
    if (ahead != nullptr) {
      const auto it = ahead->find(r.path.string());
      if (it != ahead->end()) read = &it->second;
    }
    plans[order[k]] = plan_drill_file(board, r, access, max_file_bytes, read);
  });
  std::optional<PadSpots> spots;
  if (std::any_of(plans.begin(), plans.end(), [](const DrillPlan& p) { return p.needs_spots(); })) {
    spots = pad_spots(board);
  }
  std::vector<BoardHoles> parts(files.size());
  for_each_in_order(order.size(), [&](std::size_t k) {
    const std::size_t i = order[k];
    parts[i] = finish_drill_file(board, *files[i], plans[i], spots ? &*spots : nullptr);
  });
  BoardHoles out;
  for (BoardHoles& p : parts) {
    out.holes.insert(out.holes.end(), std::make_move_iterator(p.holes.begin()),
                     std::make_move_iterator(p.holes.end()));
    out.notes.insert(out.notes.end(), std::make_move_iterator(p.notes.begin()),
                     std::make_move_iterator(p.notes.end()));
  }
  return out;
}

}  // namespace kv
