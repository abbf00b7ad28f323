#include "core/board/board_holes.h"

#include <algorithm>
#include <atomic>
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

// For each reading, how many of its holes land on a pad of the chosen board's copper, mask or
// paste layers (a dark flash or region box up to kMaxPadSize, grown by kPadSlack), or, when
// the board has no such pad, inside the board box. The holes of all readings are few beside
// the pads: they go into one grid, and the pads are walked in pieces on every thread, each
// marking the holes it takes.
std::vector<std::size_t> landing_scores(const Board& board,
                                        const std::vector<const DrillFile*>& readings) {
  std::vector<const GerberLayer*> layers;
  for (const LayerRecord& r : board.layers) {
    const LayerKind k = r.layer_class.kind;
    if (r.gerber_layer && in_board_group(r, board.board_group) &&
        (k == LayerKind::Copper || k == LayerKind::SolderMask || k == LayerKind::Paste ||
         k == LayerKind::PadMaster)) {
      layers.push_back(r.gerber_layer.get());
    }
  }
  std::vector<Point> points;
  std::vector<std::size_t> first_point{0};  // of each reading, then the end
  for (const DrillFile* f : readings) {
    // An Excellon slot stands at its midpoint already.
    for (const Hole& h : f->holes) points.push_back({h.x, h.y});
    first_point.push_back(points.size());
  }
  // A hole outside the pad layers' boxes (grown by the slack) lands on no pad: it stays out
  // of the grid. What a reading in the wrong unit spreads far away would otherwise make the
  // grid sparse, and every look-up slower.
  BBox pad_area;
  for (const GerberLayer* l : layers) bbox_add(pad_area, layer_bbox(*l));
  const BBox reach{pad_area.min_x - kPadSlack, pad_area.min_y - kPadSlack,
                   pad_area.max_x + kPadSlack, pad_area.max_y + kPadSlack};
  CellGrid cells(0.5);  // 2 mm cells
  cells.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p = points[i];
    if (p.x >= reach.min_x && p.x <= reach.max_x && p.y >= reach.min_y && p.y <= reach.max_y) {
      cells.insert_point(static_cast<std::uint32_t>(i), p);
    }
  }
  cells.finish();

  constexpr std::size_t kPieceObjects = 1 << 12;
  struct Piece {
    const GerberLayer* layer;
    std::size_t begin, end;
  };
  std::vector<Piece> pieces;
  for (const GerberLayer* l : layers) {
    for (std::size_t b = 0; b < l->objects.size(); b += kPieceObjects) {
      pieces.push_back({l, b, std::min(l->objects.size(), b + kPieceObjects)});
    }
  }
  std::vector<std::atomic<unsigned char>> hit(points.size());
  std::atomic<bool> any_pad{false};
  for_each_in_order(pieces.size(), [&](std::size_t k) {
    const Piece& piece = pieces[k];
    bool any = false;
    for (std::size_t j = piece.begin; j < piece.end; ++j) {
      const GerberObject& o = piece.layer->objects[j];
      if (o.polarity != Polarity::Dark || std::holds_alternative<Draw>(o.kind)) continue;
      const BBox& b = o.bbox;
      if (!bbox_valid(b) || b.max_x - b.min_x > kMaxPadSize || b.max_y - b.min_y > kMaxPadSize) {
        continue;
      }
      any = true;
      const BBox grown{b.min_x - kPadSlack, b.min_y - kPadSlack, b.max_x + kPadSlack,
                       b.max_y + kPadSlack};
      visit_box(cells, grown, [&](std::uint32_t i) {
        const Point p = points[i];
        if (p.x >= grown.min_x && p.x <= grown.max_x && p.y >= grown.min_y && p.y <= grown.max_y &&
            hit[i].load(std::memory_order_relaxed) == 0) {
          hit[i].store(1, std::memory_order_relaxed);
        }
      });
    }
    if (any) any_pad.store(true, std::memory_order_relaxed);
  });
  std::vector<std::size_t> scores(readings.size(), 0);
  for (std::size_t r = 0; r < readings.size(); ++r) {
    if (!any_pad.load()) {
      scores[r] = inside_box(readings[r]->holes, board.bbox);
      continue;
    }
    for (std::size_t i = first_point[r]; i < first_point[r + 1]; ++i) {
      scores[r] += hit[i].load(std::memory_order_relaxed);
    }
  }
  return scores;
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
  const std::string own_param = drill.name + ".param";
  for (const LayerRecord& r : board.layers) {
    if (r.file_kind == FileKind::Excellon || r.file_kind == FileKind::Gerber) continue;
    const bool own = ascii_iequals(r.name, own_param);
    const bool nc = !own && ascii_iequals(r.name, "nc_param.txt");
    const bool drl = !own && !nc && ends_with(ascii_lower(r.name), ".drl.param");
    if ((!own && !nc && !drl) || r.path.parent_path() != folder) continue;
    if (own) return &r;
    if (nc) nc_param = &r;
    if (drl) drl_param = &r, ++drl_params;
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

// A drill file read as far as it can be before the board's pads are looked at.
struct DrillPlan {
  BoardHoles out;    // a Gerber drill layer's holes; notes so far
  bool done = true;  // nothing more to read (a Gerber drill layer, a file that cannot be read)
  const DrillReadAhead* ahead = nullptr;
  DrillText own;  // the text, when it was read here
  DrillFile file;
  std::vector<DrillDefaults> others;  // the readings to choose from, this one first
  // The readings of others[1 …]: made ahead (with no format given), or once the choice
  // among them is to be made.
  std::vector<DrillFile> other_readings;
  std::vector<std::size_t> scores;  // of each of others, once they are scored

  std::string_view text() const { return ahead != nullptr ? ahead->text : own.text; }
  bool needs_choice() const { return !done && others.size() > 1 && !file.holes.empty(); }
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

// Every reading of the files that need a choice among them, made (in parallel, those not
// made ahead) and scored on the board's pads.
void score_readings(const Board& board, const std::vector<const LayerRecord*>& files,
                    std::vector<DrillPlan>& plans) {
  std::vector<std::pair<std::size_t, std::size_t>> to_read;  // (plan, reading)
  for (std::size_t i = 0; i < plans.size(); ++i) {
    DrillPlan& p = plans[i];
    if (!p.needs_choice() || !p.other_readings.empty()) continue;
    p.other_readings.resize(p.others.size() - 1);
    for (std::size_t k = 1; k < p.others.size(); ++k) to_read.emplace_back(i, k);
  }
  for_each_in_order(to_read.size(), [&](std::size_t j) {
    const auto [i, k] = to_read[j];
    DrillPlan& p = plans[i];
    p.other_readings[k - 1] = read_excellon(p.text(), files[i]->name, p.others[k]);
  });
  std::vector<const DrillFile*> readings;
  for (const DrillPlan& p : plans) {
    if (!p.needs_choice()) continue;
    readings.push_back(&p.file);
    for (const DrillFile& f : p.other_readings) readings.push_back(&f);
  }
  if (readings.empty()) return;
  const std::vector<std::size_t> scores = landing_scores(board, readings);
  std::size_t next = 0;
  for (DrillPlan& p : plans) {
    if (!p.needs_choice()) continue;
    p.scores.assign(scores.begin() + static_cast<std::ptrdiff_t>(next),
                    scores.begin() + static_cast<std::ptrdiff_t>(next + p.others.size()));
    next += p.others.size();
  }
}

// The holes and notes of one drill file of the board, its readings scored when it needs a
// choice among them.
BoardHoles finish_drill_file(const LayerRecord& r, const Board& board, DrillPlan& plan) {
  BoardHoles out = std::move(plan.out);
  if (plan.done) return out;
  DrillFile& file = plan.file;
  if (plan.needs_choice()) {
    // The reading whose holes land on the pads (or, without pads, inside the board box); the
    // first best one wins, as in reading order.
    std::size_t best = 0;
    for (std::size_t k = 1; k < plan.scores.size(); ++k) {
      if (plan.scores[k] > plan.scores[best]) best = k;
    }
    if (best != 0 && plan.scores[best] * 2 >= plan.other_readings[best - 1].holes.size()) {
      file = std::move(plan.other_readings[best - 1]);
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
  // First every file as far as it goes without the pads; then, only when a file needs a
  // choice among its readings, the readings made and scored, with every thread free to
  // help; then the choices and notes.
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
  score_readings(board, files, plans);
  std::vector<BoardHoles> parts(files.size());
  for_each_in_order(order.size(), [&](std::size_t k) {
    const std::size_t i = order[k];
    parts[i] = finish_drill_file(*files[i], board, plans[i]);
  });
  BoardHoles out;
  std::size_t total = 0;
  for (const BoardHoles& p : parts) total += p.holes.size();
  out.holes.reserve(total);
  for (BoardHoles& p : parts) {
    out.holes.insert(out.holes.end(), std::make_move_iterator(p.holes.begin()),
                     std::make_move_iterator(p.holes.end()));
    out.notes.insert(out.notes.end(), std::make_move_iterator(p.notes.begin()),
                     std::make_move_iterator(p.notes.end()));
  }
  return out;
}

}  // namespace kv
