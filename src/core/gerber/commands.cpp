// The command loop of the Gerber reader: data blocks (G/D/M codes and coordinates), extended
// commands (FS, MO, AD, AM, LP, LM, LR, LS, SR, AB, X2 attributes, the old image parameters
// MI, OF, SF, IR) and the end of the file.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/geometry/kernel.h"
#include "core/gerber/arcs.h"
#include "core/gerber/blocks.h"
#include "core/gerber/chunked_parse.h"
#include "core/gerber/image_transform.h"
#include "core/gerber/interpreter.h"
#include "core/gerber/limits.h"
#include "core/gerber/macro.h"
#include "core/gerber/object_estimate.h"
#include "core/gerber/object_geometry.h"
#include "core/gerber/parse_state.h"
#include "core/gerber/parser.h"
#include "core/gerber/regions.h"
#include "core/gerber/text_cut.h"
#include "platform/fs.h"
#include "platform/kept_blocks.h"
#include "platform/text.h"

namespace kv {

namespace {

// Handed to utf8_cut where a warning quotes the file, so that a long unreadable block is not
// repeated whole in the message.
constexpr std::size_t kQuoteBytes = 60;

// Lookup table for the characters that may follow a word's letter, filled at compile time. It is
// indexed through unsigned char because a plain char above 127 may be negative. Letters are
// absent, so there is no exponent form: in "X1E5" the number ends at 1 and E starts a new word.
struct NumberChars {
  bool c[256] = {};
  constexpr NumberChars() {
    for (char d = '0'; d <= '9'; ++d) c[static_cast<unsigned char>(d)] = true;
    c[static_cast<unsigned char>('+')] = c[static_cast<unsigned char>('-')] = true;
    c[static_cast<unsigned char>('.')] = true;
  }
};
constexpr NumberChars kNumberChars;

bool is_number_char(char c) { return kNumberChars.c[static_cast<unsigned char>(c)]; }

// An optional sign followed by ASCII digits, inside the 32-bit range.
std::optional<std::int32_t> read_int32(std::string_view s) {
  // Codes such as "01" or "10": up to nine digits always fit.
  if (!s.empty() && s.size() <= 9 &&
      std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::int32_t v = 0;
    for (const char c : s) v = v * 10 + (c - '0');
    return v;
  }
  // std::from_chars takes a minus but no plus, so the plus is removed here. "+-5" has to be
  // refused at once, or what is left would read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  std::int32_t v = 0;
  // A number only counts when it uses up the whole text and fits: "12.5" stops at the point and
  // "2147483648" is out of range, and both give nullopt.
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// For repeat counts. Any sign left after one optional plus is refused, and so is a value above 64
// bits; step_repeat then falls back to 1.
std::optional<std::uint64_t> read_uint64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Millimetres per file unit, looked up at the moment a value is converted. A unit change in
// mid-file therefore affects what follows it and leaves stored geometry as it is.
double unit_factor(const GerberParseState& st) { return st.layer.inch ? 25.4 : 1.0; }

// Makes a fresh immutable copy instead of changing the one in use, so whoever still holds the
// earlier pointer keeps the earlier values. It has to run after each insertion into
// object_dictionary.
void take_object_snapshot(GerberParseState& st) {
  st.object_attributes = std::make_shared<const AttributeMap>(st.object_dictionary);
}

// ---- comments ----------------------------------------------------------------------------

void read_amparams(GerberParseState& st, std::string_view text) {
  // ":AMPARAMS|DCode=12|Shape=RoundedRectangle|CornerRadius=10mil" splits at the bars into three
  // entries, filed under 12. The leading ":AMPARAMS" has no '=' and is skipped; a repeated key
  // keeps its last value. aperture_definition looks the entry up while it handles the AD command,
  // so the comment must stand before that command.
  AttributeMap map;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop; with '<' a final empty piece would
  // merely be left out.
  while (start <= text.size()) {
    std::size_t end = text.find('|', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    map[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
  }
  const auto it = map.find("DCode");
  if (it == map.end()) return;
  const auto d = read_int32(it->second);
  if (!d) return;
  // The number was read first because `it` points into the map that is moved away here.
  st.amparams_table[*d] = std::move(map);
}

void comment(Interpreter& in, std::string_view block) {
  GerberParseState& st = in.st;
  // Three characters go in each form: "G04", or "G4" with its blank. A bare "G4" is shorter than
  // that and gives an empty text; substr(3) on it would throw.
  const std::string_view text = trim(block.size() > 3 ? block.substr(3) : std::string_view());
  st.layer.comments.emplace_back(text);
  if (starts_with(text, "#@!")) {
    // Also the form that wraps the command in its own percent signs: "#@! %TF.…*%".
    std::string_view rest = trim(text.substr(3));
    if (starts_with(rest, "%")) {
      rest.remove_prefix(1);
      while (!rest.empty() && (rest.back() == '%' || rest.back() == '*')) rest.remove_suffix(1);
      rest = trim(rest);
    }
    if (rest.size() <= 1) return;
    // "TF.Part,Single" splits into "TF" and ".Part,Single", the same split extended_piece makes,
    // so both spellings hand the attribute functions the same kind of argument.
    const std::string_view code = rest.substr(0, 2);
    const std::string_view attr = rest.substr(2);
    if (code == "TF") {
      insert_x2_attribute(st.layer.file_attributes, attr);
      // This flag is raised wherever the layer's file attributes, names, macros or apertures
      // change. The aperture and object dictionaries do not raise it.
      in.definitions_changed = true;
    } else if (code == "TA") {
      insert_x2_attribute(st.aperture_dictionary, attr);
    } else if (code == "TO") {
      insert_x2_attribute(st.object_dictionary, attr);
      take_object_snapshot(st);
    } else if (code == "TD") {
      delete_x2_attribute(st, attr);
    }
    return;
  }
  if (text.size() > 9 && starts_with(text, ":AMPARAMS|")) read_amparams(st, text);
}

// Keeps names in order of first appearance. Empty and repeated names are ignored, as are new ones
// once kMaxLayerNames are held; that cap also keeps the linear search short.
void add_layer_name(GerberLayer& layer, std::string_view name) {
  if (name.empty() || layer.layer_names.size() >= kMaxLayerNames) return;
  if (std::find(layer.layer_names.begin(), layer.layer_names.end(), name) !=
      layer.layer_names.end()) {
    return;
  }
  layer.layer_names.emplace_back(name);
}

// ---- data blocks -------------------------------------------------------------------------

void g_code(GerberParseState& st, std::int32_t g) {
  // Called while data_block is still collecting words, so a code already holds for the operation
  // of its own block: "G02X5Y3I1J0D01" draws clockwise, and G70 scales the coordinates beside it.
  switch (g) {
    case 1:
    case 10:
    case 11:
    case 12:
      st.interpolation = Interpolation::Linear;
      break;
    case 2:
      st.interpolation = Interpolation::Clockwise;
      break;
    case 3:
      st.interpolation = Interpolation::CounterClockwise;
      break;
    case 36:
      // Contours left from a region that was never closed are thrown away. The current contour
      // stays unset until a D02 or the first D01 starts one.
      st.region_mode = true;
      st.region_contours.clear();
      st.current_contour.reset();
      break;
    case 37:
      close_region(st);
      break;
    // Aperture-select and flash preparation codes need no action: in "G54D11" the D11 word does
    // the selecting by itself, in operation.
    case 54:
    case 55:
      break;
    case 70:
      st.layer.inch = true;
      break;
    case 71:
      st.layer.inch = false;
      break;
    case 74:
      st.multi_quadrant = false;
      break;
    case 75:
      st.multi_quadrant = true;
      break;
    case 90:
      st.incremental = false;
      break;
    case 91:
      st.incremental = true;
      break;
    default:
      push_parse_warning(st, fmt::format("未支持的 G{:02}", g));
      break;
  }
}

// The words of one data block. Of the coordinate words only those marked given are written:
// clearing the record, once per block, then takes two stores (a record cleared whole took a
// string instruction, the largest single item of the reader's profile).
struct Words {
  enum Coordinate : std::uint8_t { X = 0, Y = 1, I = 2, J = 3 };
  bool has_d = false;
  std::int32_t d = 0;
  // One bit per coordinate, at the position of its enumerator: X and J together give 1 | 8 = 9.
  // Zero means the block has no coordinate word.
  std::uint8_t given = 0;
  // A plain pointer and size, because an array of std::string_view would be initialised element by
  // element for every block.
  struct Digits {
    const char* data;
    std::size_t size;
  };
  Digits digits[4];  // left unwritten unless given

  void set(Coordinate c, std::string_view v) {
    digits[c] = {v.data(), v.size()};
    // A word given twice in a block overwrites its digits, so the last one counts.
    given = static_cast<std::uint8_t>(given | 1u << c);
  }
  bool has(Coordinate c) const { return (given >> c & 1u) != 0; }
  // Valid only after has(c) returned true; otherwise the pointer and size were never written.
  std::string_view operator[](Coordinate c) const { return {digits[c].data, digits[c].size}; }
};

// Kept out of line: the operation below is the reader's innermost loop.
[[gnu::cold, gnu::noinline]] void warn_unreadable_number(GerberParseState& st,
                                                         std::string_view num) {
  push_parse_warning(
      st, fmt::format("无法读取的坐标数值 '{}'，该操作被丢弃", utf8_cut(num, kQuoteBytes)));
}

[[gnu::cold, gnu::noinline]] void warn_out_of_bound(GerberParseState& st) {
  push_parse_warning(
      st, fmt::format("坐标超出 ±{:.0f} m 的物理范围，该操作被丢弃", kMaxCoordinate / 1000.0));
}

// Carries out one collected block: D10 and up selects an aperture, anything lower draws, moves or
// flashes. Selecting ignores coordinates in the same block and leaves last_operation alone, so
// after "D11" a bare "X100" still repeats the earlier operation. The early returns for bad numbers
// leave current_point where it was, and the next stroke then starts from the last accepted point.
void operation(Interpreter& in, const Words& w) {
  GerberParseState& st = in.st;
  if (w.has_d && w.d > 9) {
    const auto it = st.layer.apertures.find(static_cast<std::uint32_t>(w.d));
    // The aperture selected before stays in force, and aperture_selected is not raised.
    if (it == st.layer.apertures.end()) {
      push_parse_warning(st, fmt::format("选择了未定义的孔径 D{}", w.d));
    } else {
      st.current_aperture = it->second;
      in.aperture_selected = true;
    }
    return;
  }
  // A block of G codes only must end here. Without this test a "G75" after a flash would repeat
  // D03 and flash again at the same point.
  if (w.given == 0 && !w.has_d) return;
  // The operation code is modal: coordinates without a D word repeat the last one. It is stored
  // before the numbers are checked, so a dropped operation still sets the code for the next block.
  const std::int32_t d = w.has_d ? w.d : st.last_operation;
  st.last_operation = d;

  const double s = unit_factor(st);
  const FormatSpec& f = st.layer.format;
  const bool tz = f.zero_omission == ZeroOmission::Trailing;
  const Point cur = st.current_point;
  // With the current point at (5, 3) in millimetres, "X2" worth 2 mm goes to (2, 3) in absolute
  // mode, where a missing axis keeps its value. In incremental mode the missing axis starts at 0
  // and the current point is added below, giving (7, 3).
  double x = st.incremental ? 0.0 : cur.x;
  double y = st.incremental ? 0.0 : cur.y;
  // A number that cannot be read, or one beyond any board, drops the whole operation.
  if (w.has(Words::X)) {
    const auto v = parse_gerber_number(w[Words::X], tz, f.x_int_digits, f.x_dec_digits);
    if (!v) return warn_unreadable_number(st, w[Words::X]);
    x = *v * s;
  }
  if (w.has(Words::Y)) {
    const auto v = parse_gerber_number(w[Words::Y], tz, f.y_int_digits, f.y_dec_digits);
    if (!v) return warn_unreadable_number(st, w[Words::Y]);
    y = *v * s;
  }
  if (st.incremental) {
    x += cur.x;
    y += cur.y;
  }
  double i = 0.0, j = 0.0;
  // Arc offsets use the digit counts of their axis and are never carried over from an earlier
  // block. Unlike X and Y, an offset that is missing or unreadable counts as 0.
  if (w.has(Words::I)) {
    const auto v = parse_gerber_number(w[Words::I], tz, f.x_int_digits, f.x_dec_digits);
    if (v) i = *v * s;
  }
  if (w.has(Words::J)) {
    const auto v = parse_gerber_number(w[Words::J], tz, f.y_int_digits, f.y_dec_digits);
    if (v) j = *v * s;
  }
  // Tested in millimetres after the increments are added, so a long run of small incremental steps
  // cannot creep past the bound.
  if (!within_physical_bound(x) || !within_physical_bound(y) || !within_physical_bound(i) ||
      !within_physical_bound(j)) {
    return warn_out_of_bound(st);
  }
  const Point target{x, y};

  switch (d) {
    case 1: {
      if (st.region_mode && st.interpolation == Interpolation::Linear) {
        // A region's straight edge adds its end point: no path of its own.
        if (!st.current_contour) start_region_contour(st, cur);
        st.current_contour->push_back(target);
        break;
      }
      DrawPath path;
      if (st.interpolation == Interpolation::Linear) {
        path = {cur, target};
      } else {
        path = DrawPath(interpolate_arc(
            cur, target, i, j, st.interpolation == Interpolation::Clockwise, st.multi_quadrant));
      }
      if (st.region_mode) {
        if (!st.current_contour) start_region_contour(st, cur);
        // The arc begins at the current point, which the contour already ends with, so its first
        // point is left out to avoid a duplicate. This relies on interpolate_arc returning at
        // least one point.
        st.current_contour->insert(st.current_contour->end(), path.begin() + 1, path.end());
        break;
      }
      // Records that a stroke depended on an aperture this interpreter did not select itself but
      // started with. It comes before the null test because the warning about a missing aperture
      // depends on that starting state too. Region edges use no aperture and skip it.
      in.guessed_aperture_used |= !in.aperture_selected;
      if (st.current_aperture) {
        const bool arc = st.interpolation != Interpolation::Linear;
        add_object(st, Draw{std::move(path), st.current_aperture, arc});
      } else {
        push_parse_warning(st, "D01 前未选择孔径");
      }
      break;
    }
    case 2:
      // In a region a move starts a new contour at the target. Elsewhere a move is nothing but the
      // assignment to current_point at the end.
      if (st.region_mode) start_region_contour(st, target);
      break;
    case 3:
      // A flash inside a region makes no object, but the current point still moves.
      if (st.region_mode) break;
      in.guessed_aperture_used |= !in.aperture_selected;
      if (!st.current_aperture) {
        push_parse_warning(st, "D03 前未选择孔径");
      } else if (st.current_aperture->block_objects) {
        // The call receives the whole state, current_aperture included. This copy keeps the
        // aperture alive while its objects are replayed, even if the selection changes meanwhile.
        const ApertureRef keep = st.current_aperture;
        flash_block_aperture(st, *keep, x, y);
      } else {
        add_object(st, Flash{x, y, st.current_aperture, st.transform.rotation, st.transform.scale,
                             st.transform.mirror});
      }
      break;
    default:
      push_parse_warning(st, fmt::format("未知操作码 D0{}", d));
      break;
  }
  // Reached by every branch of the switch, those that only warn included: a D01 without an
  // aperture draws nothing but still moves the point.
  st.current_point = target;
}

// Splits a block into letter and number words, left to right. G codes act at once, while D and the
// coordinates are gathered and carried out together at the end, so their order within the block
// does not matter. An unknown letter or an M02 abandons the block before its operation, though G
// codes already met keep their effect.
void data_block(Interpreter& in, std::string_view b) {
  GerberParseState& st = in.st;
  Words w;
  std::size_t k = 0;
  while (k < b.size()) {
    // Each round takes at least this one character, so the loop ends on any input. A stray digit
    // at the start of a block is taken as a letter and falls to the default case.
    const char letter = b[k];
    const std::size_t start = ++k;
    while (k < b.size() && is_number_char(b[k])) ++k;
    const std::string_view num = b.substr(start, k - start);
    switch (letter) {
      case ' ':
      case 'N':
        break;
      case 'D': {
        const auto v = read_int32(num);
        w.has_d = v.has_value();
        w.d = v.value_or(0);
        break;
      }
      case 'G':
        if (const auto v = read_int32(num)) g_code(st, *v);
        break;
      case 'M':
        if (num == "2" || num == "02") {
          st.layer.end_code_seen = true;
          // return leaves only this block; the flag is what makes run_blocks end. In "X1Y1D02M02"
          // the move is therefore not carried out.
          in.stop = true;
          return;
        }
        break;
      case 'X':
        w.set(Words::X, num);
        break;
      case 'Y':
        w.set(Words::Y, num);
        break;
      case 'I':
        w.set(Words::I, num);
        break;
      case 'J':
        w.set(Words::J, num);
        break;
      default:
        push_parse_warning(st, fmt::format("无法识别的字 '{}'", utf8_cut(b, kQuoteBytes)));
        return;
    }
  }
  operation(in, w);
}

// ---- aperture definitions ----------------------------------------------------------------

std::optional<double> read_corner_radius(std::string_view v) {
  v = trim(v);
  const auto ends = [&](std::string_view s) {
    return v.size() >= s.size() && v.substr(v.size() - s.size()) == s;
  };
  // The result is in millimetres whatever unit the file uses: "0.25mm" gives 0.25, "10mil" gives
  // 10 * 0.0254 = 0.254, and a bare number is taken as it stands.
  if (ends("mm") || ends("MM")) return parse_decimal(v.substr(0, v.size() - 2));
  if (ends("mil") || ends("MIL")) {
    const auto n = parse_decimal(v.substr(0, v.size() - 3));
    if (!n) return std::nullopt;
    return *n * 0.0254;
  }
  return parse_decimal(v);
}

// Builds an aperture from a text such as "ADD12C,0.5X0.2": code 12, name "C", parameters 0.5 and
// 0.2. A definition that fails stores nothing, so an earlier one under the same code stays. A
// redefinition puts a new object in the table; existing strokes and the current selection go on
// using the old one until the code is selected again.
void aperture_definition(Interpreter& in, std::string_view piece) {
  GerberParseState& st = in.st;
  // Raised before anything can fail, so a rejected definition counts as well.
  in.aperture_defined = true;
  in.definitions_changed = true;
  std::size_t k = 3;
  while (k < piece.size() && piece[k] >= '0' && piece[k] <= '9') ++k;
  std::uint32_t d_code = 0;
  bool ok = starts_with(piece, "ADD") && k > 3;
  if (ok) {
    const std::string_view digits = piece.substr(3, k - 3);
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The limit is the largest 32-bit signed value, so the code survives the later cast to int32_t
    // for the AMPARAMS lookup.
    ok = ec == std::errc() && ptr == digits.data() + digits.size() && v <= 2147483647u;
    d_code = static_cast<std::uint32_t>(v);
  }
  if (!ok) {
    push_parse_warning(st, fmt::format("无法解析孔径定义 {}", piece));
    return;
  }
  const std::string_view rest = piece.substr(k);
  const std::size_t comma = rest.find(',');
  const std::string_view name = rest.substr(0, comma);
  std::vector<double> params;
  if (comma != std::string_view::npos) {
    std::size_t start = comma + 1;
    for (;;) {
      std::size_t end = rest.find('X', start);
      const bool last = end == std::string_view::npos;
      if (last) end = rest.size();
      // Spaces around a parameter ("C, 0.2540", written by P-CAD) are not part of it.
      if (const auto v = parse_decimal(trim(rest.substr(start, end - start)))) params.push_back(*v);
      if (last) break;
      start = end + 1;
    }
  }
  // Parameters count from 1, and one that is absent reads as 0, so "C,0.5" has hole 0, which means
  // no hole.
  const auto p = [&](std::size_t n) { return n >= 1 && n <= params.size() ? params[n - 1] : 0.0; };
  const double s = unit_factor(st);

  auto ap = std::make_shared<GerberAperture>();
  ap->d_code = d_code;
  // Kept in file units until it is used, unlike the sizes, which are scaled at once.
  double hole = 0.0;
  if (name == "C") {
    const double dia = p(1) * s;
    ap->shape = ApertureShape::Circle;
    ap->circle_diameter = dia;
    // A circle of diameter 0 gets no outline but is still a defined aperture of size 0.
    if (dia > 0.0) ap->polygons.push_back(circle_polygon(0.0, 0.0, dia));
    ap->size_x = ap->size_y = dia;
    hole = p(2);
  } else if (name == "R" || name == "O") {
    const double w = p(1) * s, h = p(2) * s;
    ap->shape = name == "R" ? ApertureShape::Rectangle : ApertureShape::Obround;
    ap->polygons.push_back(name == "R" ? rect_ring(0.0, 0.0, w, h) : obround_ring(0.0, 0.0, w, h));
    ap->size_x = w;
    ap->size_y = h;
    hole = p(3);
  } else if (name == "P") {
    const double dia = p(1) * s;
    const double nv = p(2);
    // Converting a double beyond the integer's range is undefined, so it is capped before the
    // cast; a value that is not above 0 gives 0. The fraction is cut off: 6.9 gives 6 vertices.
    // The clamp below then makes the cast to int fit.
    std::uint64_t n =
        nv > 0.0 ? (nv >= 1e18 ? static_cast<std::uint64_t>(1e18) : static_cast<std::uint64_t>(nv))
                 : 0;
    if (n > kMaxPolygonVertices) {
      push_parse_warning(st, fmt::format("孔径 D{} 的顶点数 {} 超过上限 {}，按上限处理", d_code, n,
                                         kMaxPolygonVertices));
      n = kMaxPolygonVertices;
    }
    ap->shape = ApertureShape::Polygon;
    ap->polygons.push_back(regular_polygon(0.0, 0.0, dia, static_cast<int>(n), p(3)));
    ap->size_x = ap->size_y = dia;
    hole = p(4);
  } else {
    const auto m = st.layer.macros.find(std::string(name));
    if (m == st.layer.macros.end()) {
      push_parse_warning(st, fmt::format("孔径 D{} 引用了未定义的宏 '{}'", d_code, name));
      return;
    }
    ap->polygons =
        instantiate_aperture_macro(m->second, params, st.layer.warnings, &in.macro_budget);
    // The macro was evaluated in file units, because constants in its body are in the same unit as
    // the parameters. Scaling the finished outline converts both at once: 0.05 inch becomes 1.27
    // mm.
    if (st.layer.inch) ap->polygons = scale_rings(ap->polygons, 25.4);
    const BBox box = polygons_bbox(ap->polygons);
    if (bbox_valid(box)) {
      ap->size_x = box.max_x - box.min_x;
      ap->size_y = box.max_y - box.min_y;
    }
    ap->shape = ApertureShape::Macro;
    // Only macro apertures consult the AMPARAMS table; it refines the reported shape and corner
    // radius and leaves the outline alone.
    const auto amp = st.amparams_table.find(static_cast<std::int32_t>(d_code));
    if (amp != st.amparams_table.end()) {
      const auto shape = amp->second.find("Shape");
      if (shape != amp->second.end() && ascii_iequals(shape->second, "roundedrectangle"))
        ap->shape = ApertureShape::RoundedRectangle;
      const auto radius = amp->second.find("CornerRadius");
      if (radius != amp->second.end()) ap->corner_radius = read_corner_radius(radius->second);
    }
  }
  // An aperture larger than any board: its outline is not built, and every object made with
  // it reaches past the bound and is dropped.
  const BBox extent = polygons_bbox(ap->polygons);
  // Size alone is not enough: a macro can place a small outline far from its origin, so the
  // corners of its box are tested too.
  const bool oversized =
      !within_physical_bound(ap->size_x) || !within_physical_bound(ap->size_y) ||
      !within_physical_bound(hole * s) ||
      (bbox_valid(extent) &&
       !(within_physical_bound(extent.min_x) && within_physical_bound(extent.max_x) &&
         within_physical_bound(extent.min_y) && within_physical_bound(extent.max_y)));
  if (oversized) {
    push_parse_warning(
        st, fmt::format("孔径 D{} 的尺寸超出 ±{:.0f} m 的物理范围，用它的图形将被丢弃", d_code,
                        kMaxCoordinate / 1000.0));
    ap->polygons.clear();
    if (bbox_valid(extent)) {
      // Without an outline a flash's box is the square of the aperture's size about the flash
      // point: make it reach as far as the outline did.
      const double reach = std::max({std::abs(extent.min_x), std::abs(extent.max_x),
                                     std::abs(extent.min_y), std::abs(extent.max_y)});
      // An outline from x = 90 to 100 is only 10 wide, which about the flash point would reach 5.
      // With reach 100 the size becomes 200, and the box extends 100 to each side.
      ap->size_x = std::max(ap->size_x, 2.0 * reach);
      ap->size_y = std::max(ap->size_y, 2.0 * reach);
    }
    ap->attributes = st.aperture_dictionary;
    set_aperture_box(*ap);
    st.layer.apertures[d_code] = std::move(ap);
    return;
  }
  if (hole > 0.0 && ap->shape != ApertureShape::Macro &&
      ap->shape != ApertureShape::RoundedRectangle) {
    const double h = hole * s;
    ap->polygons = subtract_polygons(ap->polygons, PolygonSet{circle_polygon(0.0, 0.0, h)});
    ap->center_hole_diameter = h;
  }
  // The aperture takes the attributes in force at its definition; later TA or TD commands do not
  // alter it.
  ap->attributes = st.aperture_dictionary;
  // Comes once the outline and sizes are final, and before the aperture is stored and can be
  // selected.
  set_aperture_box(*ap);
  st.layer.apertures[d_code] = std::move(ap);
}

// ---- extended commands -------------------------------------------------------------------

// Closes the innermost block; an aperture block's end defines its aperture.
void close_block(Interpreter& in) {
  GerberParseState& st = in.st;
  // The kind of block has to be looked at before close_gerber_block removes it from the stack. The
  // end of a step and repeat defines no aperture and leaves the flags alone.
  if (!st.block_stack.empty() && st.block_stack.back().kind == BlockKind::ApertureBlock) {
    in.aperture_defined = true;
    in.definitions_changed = true;
  }
  close_gerber_block(st);
}

void step_repeat(Interpreter& in, std::string_view piece) {
  GerberParseState& st = in.st;
  // Any SR command first closes the innermost open block, so one repeat following another replaces
  // it and does not nest inside it.
  if (!st.block_stack.empty()) close_block(in);
  if (piece == "SR") return;
  std::uint64_t cx = 1, cy = 1;
  double sx = 0.0, sy = 0.0;
  const double s = unit_factor(st);
  std::size_t k = 2;
  // In a millimetre file "SRX3Y2I5.0J4.0" gives cx = 3, cy = 2, sx = 5 and sy = 4. A count that is
  // missing or unreadable is 1, a step 0.
  while (k < piece.size()) {
    const char letter = piece[k];
    const std::size_t start = ++k;
    while (k < piece.size() && is_number_char(piece[k])) ++k;
    const std::string_view num = piece.substr(start, k - start);
    switch (letter) {
      case 'X':
        cx = read_uint64(num).value_or(1);
        break;
      case 'Y':
        cy = read_uint64(num).value_or(1);
        break;
      case 'I':
        sx = parse_decimal(num).value_or(0.0) * s;
        break;
      case 'J':
        sy = parse_decimal(num).value_or(0.0) * s;
        break;
      default:
        break;
    }
  }
  // A single copy needs no block. The "SR" that ends it later then finds nothing of its own to
  // close.
  if (cx == 1 && cy == 1) return;
  // The warning quotes the counts as written, so they are cut down only after it.
  if (cx > kMaxStepRepeatCount || cy > kMaxStepRepeatCount) {
    push_parse_warning(st, fmt::format("步进重复次数 X{} Y{} 超过上限 {}，按上限处理", cx, cy,
                                       kMaxStepRepeatCount));
    cx = std::min(cx, kMaxStepRepeatCount);
    cy = std::min(cy, kMaxStepRepeatCount);
  }
  // A huge step can overflow to infinity when read or scaled, and would make every copied
  // coordinate useless.
  if (!std::isfinite(sx)) sx = 0.0;
  if (!std::isfinite(sy)) sy = 0.0;
  open_step_repeat(st, cx, cy, sx, sy);
}

// Expects a trimmed piece of at least two characters, which extended ensures; substr(2) would
// throw on a shorter one. Settings apply from here on: objects already made are not revisited.
void extended_piece(Interpreter& in, std::string_view piece) {
  GerberParseState& st = in.st;
  const std::string_view code = piece.substr(0, 2);
  const std::string_view arg = piece.substr(2);
  if (code == "FS") {
    bool clamped = false;
    st.layer.format = parse_format_spec(piece, &clamped);
    if (clamped)
      push_parse_warning(st, fmt::format("坐标格式 {} 的位数超过上限 {}，按上限处理",
                                         utf8_cut(piece, kQuoteBytes), kMaxFormatDigits));
    // FS sets the notation afresh, and a later G90 or G91 can still override it.
    st.incremental = st.layer.format.notation == Notation::Incremental;
  } else if (code == "MO") {
    st.layer.inch = starts_with(piece, "MOIN");
  } else if (code == "AD") {
    aperture_definition(in, piece);
  } else if (code == "LP") {
    // Only the exact text "LPC" clears; any other LP argument means dark. In the same way an
    // unknown LM argument means no mirroring, whereas an unreadable LR or LS keeps the value
    // before it.
    st.polarity = piece == "LPC" ? Polarity::Clear : Polarity::Dark;
  } else if (code == "LM") {
    st.transform.mirror = arg == "X"    ? Mirror::X
                          : arg == "Y"  ? Mirror::Y
                          : arg == "XY" ? Mirror::XY
                                        : Mirror::None;
  } else if (code == "LR") {
    if (const auto v = parse_decimal(arg)) st.transform.rotation = *v;
  } else if (code == "LS") {
    if (const auto v = parse_decimal(arg)) st.transform.scale = *v;
  } else if (code == "SR") {
    step_repeat(in, piece);
  } else if (code == "AB") {
    // A bare "AB" ends a block, while "ABD12" opens one for code 12, read after the D. If the code
    // cannot be read, no block is opened.
    if (piece == "AB") {
      close_block(in);
    } else if (piece.size() >= 4) {
      if (const auto d = read_int32(piece.substr(3))) open_aperture_block(st, *d);
    }
  } else if (code == "TF") {
    insert_x2_attribute(st.layer.file_attributes, arg);
    in.definitions_changed = true;
  } else if (code == "TA") {
    insert_x2_attribute(st.aperture_dictionary, arg);
  } else if (code == "TO") {
    insert_x2_attribute(st.object_dictionary, arg);
    take_object_snapshot(st);
  } else if (code == "TD") {
    delete_x2_attribute(st, arg);
  } else if (code == "LN" || code == "IN") {
    // The layer or image name the file gives itself; read by the layer identification.
    add_layer_name(st.layer, trim(arg));
    in.definitions_changed = true;
  } else if (code == "IP") {
    if (piece == "IPNEG") push_parse_warning(st, "负片图像(IPNEG)已弃用，按正片处理");
  } else if (code == "IR" || code == "MI" || code == "OF" || code == "SF") {
    read_image_parameter(st, piece);
  } else if (code == "IC" || code == "IJ" || code == "IO" || code == "AS") {
    // Deprecated image and layer parameters (IC is the old input-code declaration, ICAS,
    // still written by several CAD tools): accepted and ignored.
  } else {
    push_parse_warning(st, fmt::format("未知扩展命令 {}", utf8_cut(piece, kQuoteBytes)));
  }
}

void extended(Interpreter& in, std::string_view token) {
  // A macro is parsed whole, since its body uses '*' between primitives and the split below would
  // tear it apart. Other tokens may hold several commands: "FSLAX46Y46*MOMM" gives two pieces,
  // carried out in order.
  if (starts_with(token, "AM")) {
    ApertureMacro m = parse_macro_definition(token);
    // The key is a copy, so the stored macro keeps its own name when both are moved. A
    // redefinition replaces the macro, but apertures built from the old one keep their outlines.
    std::string name = m.name;
    in.st.layer.macros[std::move(name)] = std::move(m);
    in.definitions_changed = true;
    return;
  }
  std::size_t start = 0;
  while (start <= token.size()) {
    std::size_t end = token.find('*', start);
    if (end == std::string_view::npos) end = token.size();
    const std::string_view piece = trim(token.substr(start, end - start));
    start = end + 1;
    // Drops the empty piece after a closing '*' and anything too short to hold a two-letter code.
    if (piece.size() < 2) continue;
    extended_piece(in, piece);
  }
}

// The short form needs a blank after it or nothing at all, so that a code such as "G41" is not
// taken for a comment.
bool is_comment(std::string_view b) {
  return starts_with(b, "G04") || starts_with(b, "G4 ") || b == "G4";
}

// Closes what the file left open, the region first and then the blocks from the innermost
// outwards. The loop relies on close_gerber_block removing one entry per call. The image transform
// comes last because it acts on the finished objects.
void end_of_file(GerberParseState& st) {
  if (st.region_mode) {
    push_parse_warning(st, "文件结束时区域(G36)未关闭");
    close_region(st);
  }
  while (!st.block_stack.empty()) {
    push_parse_warning(st, "文件结束时 AB/SR 块未关闭");
    close_gerber_block(st);
  }
  apply_image_transform(st);
}

// Most Gerber files are plain ASCII; checking that word by word is much cheaper than decoding.
bool is_ascii(std::string_view s) {
  std::size_t i = 0;
  std::uint64_t acc = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    // memcpy reads eight bytes from any address without an alignment requirement. Bytes are only
    // ORed together, and one test of the eight high bits at the end answers for all of them; an
    // empty text counts as ASCII.
    std::memcpy(&w, s.data() + i, 8);
    acc |= w;
  }
  for (; i < s.size(); ++i) acc |= static_cast<unsigned char>(s[i]);
  return (acc & 0x8080808080808080ull) == 0;
}

}  // namespace

// `made` is the running total of this parse, not an increase: with 4096 charged and 9000 made,
// 4904 are added. False means stop. The exceeded flag is shared, so one parse crossing the limit
// stops the others at their next charge.
bool ObjectCharge::charge(std::size_t made) {
  if (budget == nullptr) return true;
  if (made > charged) {
    // Looking only compares: nothing is added to the shared counter, and going over does not set
    // the flag for other parses.
    if (look_only) {
      // fetch_add in the branch below returns the value before the addition, hence the increase is
      // added again there; reading the counter separately could miss what another thread added in
      // between.
      if (budget->used.load() + made > budget->limit) return false;
    } else if (budget->used.fetch_add(made - charged) + (made - charged) > budget->limit) {
      budget->exceeded.store(true);
    }
    charged = made;
  }
  return !budget->exceeded.load();
}

void warn_budget_spent(Interpreter& in, const ObjectCharge& charge) {
  // Reads the limit through charge.budget, so it may be called only when there is a budget.
  push_parse_warning(
      in.st, fmt::format("板上 Gerber 图形总数超过上限 {}，停止读取", charge.budget->limit));
}

void reserve_objects(std::vector<GerberObject>& objects, std::string_view text) {
  // A few samples of the text tell a file of strokes (an object of nearly every command) from
  // one of filled areas (one of hundreds); they find about four fifths of the objects. Each
  // time the list grows it moves every object made so far.
  const std::uint64_t expected = std::max<std::uint64_t>(estimated_object_count(text) * 3 / 2, 64);
  // If 1000 objects are really coming and the samples find 800, room for 1200 is asked for. The
  // floor is 64 and the ceiling 1048576 before kept_capacity adjusts it; beyond that the list
  // grows as usual.
  objects.reserve(kept_capacity(
      static_cast<std::size_t>(std::min<std::uint64_t>(expected, 1u << 20)), sizeof(GerberObject)));
}

void start_layer(Interpreter& in, std::string_view text, std::string_view file_name) {
  in.st.layer.name = std::string(file_name);
  reserve_objects(in.st.layer.objects, text);
}

namespace {

// A data block with a coordinate: one that draws, flashes or moves.
bool is_operation_block(std::string_view b) {
  return b.find_first_of("XYIJ") != std::string_view::npos;
}

}  // namespace

// Runs blocks until the text, the limit, an end code or the budget stops it, and reports which.
// The limit is tested only between blocks, so one that began before it is read whole. With limit
// 1000, a block ending at 1000 gives AtLimit and one ending at 1010 gives PastLimit, which tells
// the caller whether a block really starts at the limit.
BlocksEnd run_blocks(Interpreter& in, GerberTokenizer& tokenizer, std::size_t limit,
                     ObjectCharge& charge, bool until_operation) {
  // Objects are charged to the shared budget in batches, so that parallel parses seldom meet
  // on its counter.
  constexpr std::size_t kChargeBatch = 4096;
  GerberToken tok;
  for (;;) {
    // Position and line are noted before the token is taken, because stopping at an operation has
    // to go back to them.
    const std::size_t at = tokenizer.position();
    if (at >= limit) return at == limit ? BlocksEnd::AtLimit : BlocksEnd::PastLimit;
    const std::uint64_t line_at = tokenizer.line();
    if (!tokenizer.next(tok)) return BlocksEnd::EndOfText;
    // The first charge falls at 4096 objects and the next 4096 later; finish_layer charges the
    // remainder. Up to a batch per parse can thus exceed the limit before it is noticed.
    if (charge.budget && in.st.layer.objects.size() >= charge.charged + kChargeBatch &&
        !charge.charge(in.st.layer.objects.size())) {
      warn_budget_spent(in, charge);
      return BlocksEnd::Stopped;
    }
    // Set before the block is handled, since push_parse_warning is given the state and no line of
    // its own.
    in.st.line = tok.line;
    const std::string_view t = tok.text;
    if (tok.extended) {
      extended(in, t);
      continue;
    }
    if (is_comment(t)) {
      comment(in, t);
      continue;
    }
    if (t == "M02" || t == "M00" || t == "M2" || t == "M0") {
      in.st.layer.end_code_seen = true;
      return BlocksEnd::Stopped;
    }
    // Counts as an end code, but reading goes on.
    if (t == "M01" || t == "M1") {
      in.st.layer.end_code_seen = true;
      continue;
    }
    if (until_operation && !in.st.region_mode && in.st.block_stack.empty() &&
        (is_operation_block(t) || t == "G36")) {
      // Puts the tokenizer back at the start of this block, with its line number, so that whoever
      // reads on meets the block again. Inside a region or an open block the run continues
      // instead.
      tokenizer = GerberTokenizer(tokenizer.text(), at, line_at);
      return BlocksEnd::AtOperation;
    }
    data_block(in, t);
    if (in.stop) return BlocksEnd::Stopped;
  }
}

void finish_layer(Interpreter& in, ObjectCharge& charge) {
  // Closing a region or block can still add objects, so this precedes both the final charge and
  // the box. The result of that charge is not needed, as no reading is left to stop.
  end_of_file(in.st);
  charge.charge(in.st.layer.objects.size());
  // Made here, inside the file's own parse task, so that the board box is a union of layers;
  // an image transform has moved every object since its box was taken.
  in.st.layer.bbox = image_transform_is_identity(in.st.image_transform)
                         ? in.st.layer_objects_box
                         : objects_bbox(in.st.layer.objects);
}

GerberLayer parse_gerber(std::string_view text, std::string_view file_name, ObjectBudget* budget) {
  // Declared out here because `text` may point into it until the layer is finished.
  std::string repaired;
  if (!is_ascii(text) && !is_valid_utf8(text)) {
    repaired = decode_utf8_lossy(text);
    text = repaired;
  }
  if (const std::size_t chunk = gerber_chunk_bytes(text.size()); chunk != 0) {
    return parse_gerber_in_chunks(text, file_name, budget, chunk);
  }
  Interpreter in;
  start_layer(in, text, file_name);
  GerberTokenizer tokenizer(text);
  ObjectCharge charge{budget};
  // The reason for stopping does not matter here: with the limit at the end of the text, every
  // outcome leads to finish_layer.
  run_blocks(in, tokenizer, text.size(), charge);
  finish_layer(in, charge);
  // A member of a local is not moved implicitly on return; without std::move the whole layer would
  // be copied.
  return std::move(in.st.layer);
}

kv::expected<GerberLayer, IoError> parse_gerber_file(const std::filesystem::path& path,
                                                     ObjectBudget* budget,
                                                     std::uint64_t max_bytes) {
  // Reading the file is the only step that returns an error; problems in the Gerber text itself
  // become warnings in the layer.
  auto bytes = read_whole_file(path, max_bytes);
  if (!bytes) return kv::unexpected(std::move(bytes.error()));
  return parse_gerber(*bytes, file_name_text(path), budget);
}

}  // namespace kv
