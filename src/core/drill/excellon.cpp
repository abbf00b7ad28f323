#include "core/drill/excellon.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include "platform/text.h"

namespace kv {

namespace {

constexpr double kMmPerInch = 25.4;
// Limits that keep hostile input from making unbounded work.
constexpr long kMaxRepeat = 10000;
// Holes one file may make beyond one per line (repeats, arc segments).
constexpr std::size_t kMaxGeneratedHoles = 1000000;
constexpr int kMaxArcSegments = 720;
constexpr double kArcChordError = 0.005;  // mm
// Powers of ten that doubles hold exactly (the same values std::pow gives for them).
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Digits whose integer a double holds exactly: up to 15 of them.
constexpr std::size_t kExactDigits = 15;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Words are a few characters long: a plain look beats a call of a general search.
bool has_point(std::string_view word) {
  return std::find(word.begin(), word.end(), '.') != word.end();
}

// A decimal number that must use the whole text ("+" and "-" allowed in front).
std::optional<double> parse_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

// The word after the letter at `pos`: digits, signs and points.
std::string_view word_after(std::string_view s, std::size_t pos) {
  std::size_t end = pos + 1;
  while (end < s.size() && (is_digit(s[end]) || s[end] == '+' || s[end] == '-' || s[end] == '.')) {
    ++end;
  }
  return s.substr(pos + 1, end - pos - 1);
}

// The first word of a letter anywhere in the piece, as a length (file units scaled to mm).
std::optional<double> letter_value(std::string_view piece, char letter,
                                   const DrillNumberFormat& format) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == letter) return parse_drill_number(word_after(piece, i), format);
  }
  return std::nullopt;
}

struct ToolInfo {
  std::optional<bool> plated;  // from the header's plating section
};

// A line of nothing but X and Y words of digits, signs and points, starting with a word:
// upper case as it stands, and neither a command nor a tool.
bool is_plain_hit(std::string_view line) {
  if (line[0] != 'X' && line[0] != 'Y') return false;
  return std::all_of(line.begin(), line.end(), [](char c) {
    return is_digit(c) || c == 'X' || c == 'Y' || c == '+' || c == '-' || c == '.';
  });
}

// The number of X and Y words of a piece written without a decimal point.
std::size_t implied_decimal_words(std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != 'X' && piece[i] != 'Y') continue;
    const std::string_view w = word_after(piece, i);
    if (!w.empty() && !has_point(w)) ++n;
  }
  return n;
}

struct Reader {
  DrillFile out;
  bool units_from_defaults = false;
  std::set<std::int32_t> sizeless_warned;
  std::string file_name;
  std::optional<bool> file_plating;
  bool name_not_plated = false;
  DrillNumberFormat format;
  bool incremental = false;
  bool header = false;
  std::int32_t tool = -1;
  double last_x = 0.0;
  double last_y = 0.0;
  std::map<std::int32_t, double> raw_tools;
  std::map<std::int32_t, double> mm_tools;
  std::map<std::int32_t, bool> tool_plating;
  std::optional<bool> plating_section;
  // Routing: after G00 until G05; the tool cuts between M15 (or G00) and M16/M17.
  bool route_mode = false;
  bool retracted = false;
  int motion = 0;
  std::size_t generated = 0;
  bool generated_warned = false;

  // Takes `n` from the file's budget of generated holes; false (with one warning) when spent.
  bool take_generated(std::size_t n, std::string_view line) {
    if (generated + n <= kMaxGeneratedHoles) {
      generated += n;
      return true;
    }
    if (!generated_warned) {
      out.warnings.push_back(fmt::format("重复或圆弧生成的孔过多，已忽略：{}", line));
      generated_warned = true;
    }
    return false;
  }

  double to_mm_factor() const { return format.metric ? 1.0 : kMmPerInch; }

  std::optional<bool> plating_of(std::int32_t t) const {
    if (name_not_plated) return false;
    if (auto it = tool_plating.find(t); it != tool_plating.end()) return it->second;
    return file_plating;
  }

  // The current tool's diameter, or a warning when it is not defined. A file without any
  // tool size (an NC route file) keeps its cuts with diameter 0.
  std::optional<double> tool_diameter(std::string_view line) {
    if (auto it = mm_tools.find(tool); it != mm_tools.end()) return it->second;
    if (mm_tools.empty() && tool >= 0) {
      if (sizeless_warned.insert(tool).second) {
        out.warnings.push_back(fmt::format("刀具 T{} 未给出尺寸，孔径按 0 记录：{}", tool, line));
      }
      return 0.0;
    }
    out.warnings.push_back(fmt::format("未定义的刀具 T{}：{}", tool, line));
    return std::nullopt;
  }

  void apply_defaults(const DrillDefaults& d) {
    if (d.metric) format.metric = *d.metric, units_from_defaults = true;
    if (d.leading_zeros) format.leading_zeros = *d.leading_zeros;
    if (d.int_digits) format.int_digits = *d.int_digits;
    if (d.dec_digits) format.dec_digits = *d.dec_digits;
    if (d.incremental) incremental = *d.incremental;
  }

  // The format line of a comment header: Mentor's "; Format  : 3.3 / Absolute / MM / Leading"
  // (the zeros named are the ones left out), KiCad's ";FORMAT={3:3/ absolute / metric /
  // suppress trailing zeros}".
  void comment_format(std::string_view text) {
    const std::string up = ascii_upper(trim(text));
    if (!up.starts_with("FORMAT")) return;
    std::size_t at = 6;
    while (at < up.size() && (up[at] == ' ' || up[at] == '\t')) ++at;
    if (at >= up.size() || (up[at] != ':' && up[at] != '=')) return;
    const std::string_view rest = std::string_view(up).substr(at + 1);
    const std::size_t digit = rest.find_first_of("0123456789");
    if (digit != std::string_view::npos && digit + 2 < rest.size() &&
        (rest[digit + 1] == '.' || rest[digit + 1] == ':') && is_digit(rest[digit + 2])) {
      format.int_digits = static_cast<unsigned>(rest[digit] - '0');
      format.dec_digits = static_cast<unsigned>(rest[digit + 2] - '0');
      out.digits_declared = true;
    }
    const std::string words = " " + std::string(rest) + " ";
    const auto word = [&](std::string_view w) {
      for (std::size_t k = words.find(w); k != std::string::npos; k = words.find(w, k + 1)) {
        const char before = words[k - 1];
        const char after = words[k + w.size()];
        if (!std::isalpha(static_cast<unsigned char>(before)) &&
            !std::isalpha(static_cast<unsigned char>(after))) {
          return true;
        }
      }
      return false;
    };
    if (word("MM") || word("METRIC")) format.metric = true, out.units_declared = true;
    if (word("INCH") || word("INCHES") || word("ENGLISH")) {
      format.metric = false, out.units_declared = true;
    }
    if (word("LEADING")) format.leading_zeros = false;
    if (word("TRAILING")) format.leading_zeros = true;
    if (word("INCREMENTAL")) incremental = true;
    if (word("ABSOLUTE")) incremental = false;
  }

  // A tool listed in a comment: ";T01 Holesize 1. = 12.000000 Tolerance = … PLATED MILS".
  void comment_tool(std::string_view text) {
    const std::string up = ascii_upper(trim(text));
    if (up.size() < 2 || up[0] != 'T' || !is_digit(up[1])) return;
    std::size_t end = 1;
    while (end < up.size() && is_digit(up[end])) ++end;
    const std::size_t size_at = up.find("HOLESIZE", end);
    if (size_at == std::string::npos) return;
    const std::size_t eq = up.find('=', size_at);
    if (eq == std::string::npos) return;
    std::size_t num = eq + 1;
    while (num < up.size() && up[num] == ' ') ++num;
    std::size_t num_end = num;
    while (num_end < up.size() && (is_digit(up[num_end]) || up[num_end] == '.')) ++num_end;
    const auto value = parse_decimal(std::string_view(up).substr(num, num_end - num));
    std::int32_t t = 0;
    const auto [tp, tec] = std::from_chars(up.data() + 1, up.data() + end, t);
    if (!value || tec != std::errc() || tp != up.data() + end) return;
    const std::string rest = " " + up.substr(num_end) + " ";
    std::optional<bool> metric_unit;
    double factor = to_mm_factor();
    if (contains(rest, " MILS ") || contains(rest, " MIL ")) {
      factor = kMmPerInch / 1000.0, metric_unit = false;
    } else if (contains(rest, " INCH ") || contains(rest, " INCHES ")) {
      factor = kMmPerInch, metric_unit = false;
    } else if (contains(rest, " MM ")) {
      factor = 1.0, metric_unit = true;
    }
    mm_tools[t] = *value * factor;
    if (contains(rest, "NON_PLATED") || contains(rest, "NONPLATED") ||
        contains(rest, "NON-PLATED")) {
      tool_plating[t] = false;
    } else if (contains(rest, "PLATED")) {
      tool_plating[t] = true;
    }
    // Tools listed in mils go with English coordinates, in millimetres with metric ones.
    if (metric_unit && !out.units_declared && !units_from_defaults) {
      format.metric = *metric_unit;
      out.units_declared = true;
    }
  }

  void add_round(Point p, double d) {
    Hole h;
    h.x = p.x;
    h.y = p.y;
    h.diameter = d;
    h.plated = plating_of(tool);
    h.file = file_name;
    out.holes.push_back(std::move(h));
  }

  void add_slot(Point a, Point b, double d) {
    Hole h;
    h.x = (a.x + b.x) / 2.0;
    h.y = (a.y + b.y) / 2.0;
    h.diameter = d;
    h.kind = HoleKind::Slot;
    h.end = b;
    h.plated = plating_of(tool);
    h.file = file_name;
    out.holes.push_back(std::move(h));
  }

  void comment(std::string_view line) {
    if (const std::size_t at = line.find("FILE_FORMAT="); at != std::string_view::npos) {
      const std::string_view rest = line.substr(at + 12);
      if (rest.size() >= 3 && is_digit(rest[0]) && rest[1] == ':' && is_digit(rest[2])) {
        format.int_digits = static_cast<unsigned>(rest[0] - '0');
        format.dec_digits = static_cast<unsigned>(rest[2] - '0');
        out.digits_declared = true;
      }
    }
    comment_tool(line.substr(1));
    comment_format(line.substr(1));
    // Tools that follow a plating marker in the header inherit it.
    const std::string up = ascii_upper(line);
    if (contains(up, "TYPE=NON_PLATED") || contains(up, "TYPE=NONPLATED") ||
        contains(up, "TA.APERFUNCTION,NONPLATED")) {
      plating_section = false;
    } else if (contains(up, "TYPE=PLATED") || contains(up, "TA.APERFUNCTION,PLATED")) {
      plating_section = true;
    }
  }

  void end_header() {
    header = false;
    for (const auto& [t, d] : raw_tools) mm_tools[t] = d * to_mm_factor();
  }

  void units_line(std::string_view up) {
    if (up.starts_with("METRIC")) format.metric = true;
    if (up.starts_with("INCH")) format.metric = false;
    out.units_declared = true;
    if (contains(up, "LZ")) {
      format.leading_zeros = true;
    } else if (contains(up, "TZ")) {
      format.leading_zeros = false;
    }
    const std::size_t dot = up.find('.');
    if (dot != std::string_view::npos) {
      unsigned before = 0;
      unsigned after = 0;
      for (std::size_t i = dot; i > 0 && up[i - 1] == '0'; --i) ++before;
      for (std::size_t i = dot + 1; i < up.size() && up[i] == '0'; ++i) ++after;
      if (before >= 1 && after >= 1) {
        format.int_digits = before;
        format.dec_digits = after;
        out.digits_declared = true;
      }
    }
  }

  // "T<digits>...C<number>": stores the tool; true when the line was a definition.
  bool tool_definition(std::string_view up) {
    if (up.size() < 2 || up[0] != 'T' || !is_digit(up[1])) return false;
    std::size_t end = 1;
    while (end < up.size() && is_digit(up[end])) ++end;
    const std::size_t c = up.find('C', end);
    if (c == std::string_view::npos) return false;
    std::size_t num_end = c + 1;
    while (num_end < up.size() && (is_digit(up[num_end]) || up[num_end] == '.')) ++num_end;
    const std::string_view num = up.substr(c + 1, num_end - c - 1);
    if (num.empty()) return false;
    double d = 0.0;
    const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), d);
    if (ec != std::errc() || ptr != num.data() + num.size()) return false;
    std::int32_t t = 0;
    const auto [tp, tec] = std::from_chars(up.data() + 1, up.data() + end, t);
    if (tec != std::errc() || tp != up.data() + end) return false;
    raw_tools[t] = d;
    mm_tools[t] = d * to_mm_factor();
    if (plating_section) tool_plating[t] = *plating_section;
    // In the body a definition is also a tool change (header-less files drill with it).
    if (!header) tool = t;
    return true;
  }

  void coordinate_line(std::string_view line, std::string_view up) {
    const std::size_t g85 = up.find("G85");
    if (g85 == std::string_view::npos) {
      hit(line, up);
      return;
    }
    const Point p = parse_drill_xy(up.substr(0, g85), last_x, last_y, incremental, format);
    if (g85 + 3 < up.size()) {
      const Point e = parse_drill_xy(up.substr(g85 + 3), last_x, last_y, incremental, format);
      if (auto d = tool_diameter(line)) add_slot(p, e, *d);
      return;
    }
    if (auto d = tool_diameter(line)) add_round(p, *d);
  }

  // A hole drilled where the X and Y words of the line put the tool.
  void hit(std::string_view line, std::string_view up) {
    const Point p = parse_drill_xy(up, last_x, last_y, incremental, format);
    if (auto d = tool_diameter(line)) add_round(p, *d);
  }

  // One routed move under G01/G02/G03 (or a plain move under G00 or while retracted).
  void route_move(std::string_view line, std::string_view up, int code) {
    const Point from{last_x, last_y};
    const Point to = parse_drill_xy(up, last_x, last_y, incremental, format);
    if (code == 0) {
      retracted = false;
      return;
    }
    if (retracted) return;
    const auto d = tool_diameter(line);
    if (!d) return;
    if (code == 1) {
      add_slot(from, to, *d);
      return;
    }
    route_arc(up, from, to, code == 2, *d);
  }

  void route_arc(std::string_view up, Point from, Point to, bool clockwise, double d) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double chord = std::hypot(dx, dy);
    Point c;
    if (auto r = letter_value(up, 'A', format)) {
      const double radius = std::abs(*r);
      const double half = chord / 2.0;
      if (chord == 0.0 || radius < half) {
        add_slot(from, to, d);
        return;
      }
      const double h = std::sqrt(radius * radius - half * half);
      // Minor arc: the centre lies right of the chord when turning clockwise.
      const double ux = dx / chord;
      const double uy = dy / chord;
      const double side = clockwise ? 1.0 : -1.0;
      c = Point{from.x + dx / 2 + side * uy * h, from.y + dy / 2 - side * ux * h};
    } else {
      const double i = letter_value(up, 'I', format).value_or(0.0);
      const double j = letter_value(up, 'J', format).value_or(0.0);
      c = Point{from.x + i, from.y + j};
    }
    const double radius = std::hypot(from.x - c.x, from.y - c.y);
    if (radius <= 0.0 || !std::isfinite(radius)) {
      add_slot(from, to, d);
      return;
    }
    const double a0 = std::atan2(from.y - c.y, from.x - c.x);
    double a1 = std::atan2(to.y - c.y, to.x - c.x);
    double sweep = a1 - a0;
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    if (clockwise) {
      while (sweep >= 0.0) sweep -= kTwoPi;
    } else {
      while (sweep <= 0.0) sweep += kTwoPi;
    }
    if (from == to) sweep = clockwise ? -kTwoPi : kTwoPi;
    const double step =
        radius > kArcChordError ? 2.0 * std::acos(1.0 - kArcChordError / radius) : kTwoPi;
    // A huge radius makes the step vanish; clamp in floating point before converting.
    const double wanted = step > 0.0 ? std::ceil(std::abs(sweep) / step) : kMaxArcSegments;
    int n = static_cast<int>(std::clamp(std::isfinite(wanted) ? wanted : kMaxArcSegments, 1.0,
                                        static_cast<double>(kMaxArcSegments)));
    if (n > 1 && !take_generated(static_cast<std::size_t>(n - 1), up)) n = 1;
    Point prev = from;
    for (int k = 1; k <= n; ++k) {
      const double a = a0 + sweep * k / n;
      const Point q = k == n ? to : Point{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
      add_slot(prev, q, d);
      prev = q;
    }
  }

  // "R<n>" followed by X/Y steps: n more hits, each one step further.
  void repeat(std::string_view line, std::string_view up) {
    std::size_t end = 1;
    while (end < up.size() && is_digit(up[end])) ++end;
    long count = 0;
    std::from_chars(up.data() + 1, up.data() + end, count);
    if (count > kMaxRepeat) {
      out.warnings.push_back(fmt::format("重复次数过大，已限制为 {}：{}", kMaxRepeat, line));
      count = kMaxRepeat;
    }
    double sx = 0.0;
    double sy = 0.0;
    parse_drill_xy(up.substr(end), sx, sy, true, format);
    const auto d = tool_diameter(line);
    if (d && !take_generated(static_cast<std::size_t>(count), line)) count = 0;
    for (long k = 0; k < count; ++k) {
      last_x += sx;
      last_y += sy;
      if (d) add_round(Point{last_x, last_y}, *d);
    }
  }

  // Reads "G<digits>" at the start of the line; -1 when it does not start that way.
  static int g_code(std::string_view up) {
    if (up.size() < 2 || up[0] != 'G' || !is_digit(up[1])) return -1;
    std::size_t end = 1;
    while (end < up.size() && end < 4 && is_digit(up[end])) ++end;
    int code = 0;
    std::from_chars(up.data() + 1, up.data() + end, code);
    return code;
  }

  void body_line(std::string_view line, std::string_view up) {
    if (up[0] == 'T' && up.size() > 1 && is_digit(up[1])) {
      std::size_t end = 1;
      while (end < up.size() && is_digit(up[end])) ++end;
      std::int32_t t = 0;
      const auto [p, ec] = std::from_chars(up.data() + 1, up.data() + end, t);
      if (ec == std::errc()) {
        tool = t;
        return;
      }
    }
    if (contains(up, "G85")) {
      coordinate_line(line, up);
      return;
    }
    if (up[0] == 'X' || up[0] == 'Y') {
      if (route_mode) {
        route_move(line, up, motion);
      } else {
        coordinate_line(line, up);
      }
      return;
    }
    if (up[0] == 'R' && up.size() > 1 && is_digit(up[1])) {
      repeat(line, up);
      return;
    }
    if (const int g = g_code(up); g >= 0) {
      if (g <= 3) {
        route_mode = true;
        motion = g;
        route_move(line, up, g);
      } else if (g == 5 || g == 81) {
        route_mode = false;
      }
      return;
    }
    if (up == "M15") {
      retracted = false;
      return;
    }
    if (up == "M16" || up == "M17") {
      retracted = true;
      return;
    }
    if (up[0] == 'G' || up[0] == 'M') return;
    out.warnings.push_back(fmt::format("忽略不支持的语句：{}", line));
  }

  void read(std::string_view text) {
    for (std::string_view raw : split_lines(text)) {
      const std::string_view line = trim(raw);
      if (line.empty()) continue;
      if (line[0] == ';') {
        comment(line);
        continue;
      }
      if (line == "M48") {
        header = true;
        continue;
      }
      if (line == "M95" || line == "%") {
        end_header();
        continue;
      }
      // Most lines of a body are hits like "X0006625Y0003175": read at once, as the general
      // path below reads them.
      if (!header && !route_mode && is_plain_hit(line)) {
        out.implied_decimal_words += implied_decimal_words(line);
        hit(line, line);
        continue;
      }
      const std::string up = ascii_upper(line);
      if (((up.size() == 4 || up.size() == 5) && up.starts_with("INCH")) ||
          (up.size() >= 6 && (up.starts_with("METRIC") || up.starts_with("INCH")))) {
        units_line(up);
        continue;
      }
      if (up == "M71") {
        format.metric = true;
        out.units_declared = true;
        continue;
      }
      if (up == "M72") {
        format.metric = false;
        out.units_declared = true;
        continue;
      }
      if (up == "G90") {
        incremental = false;
        continue;
      }
      if (up == "G91") {
        incremental = true;
        continue;
      }
      if (up == "M30" || up == "M00") break;
      if (tool_definition(up)) continue;
      if (header) continue;
      out.implied_decimal_words += implied_decimal_words(up);
      body_line(line, up);
    }
    out.metric = format.metric;
    out.leading_zeros = format.leading_zeros;
    out.int_digits = format.int_digits;
    out.dec_digits = format.dec_digits;
  }
};

}  // namespace

std::optional<double> parse_drill_number(std::string_view word, const DrillNumberFormat& format) {
  std::optional<double> value;
  if (has_point(word)) {
    value = parse_decimal(word);
  } else {
    const bool negative = !word.empty() && word[0] == '-';
    while (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
    if (word.empty() || !std::all_of(word.begin(), word.end(), is_digit)) return std::nullopt;
    const unsigned d = format.dec_digits > 0 ? format.dec_digits : (format.metric ? 3u : 4u);
    const unsigned i = format.int_digits >= 1 ? format.int_digits : (format.metric ? 3u : 2u);
    // With leading zeros the digits are padded to the format's width and the point goes after
    // the integer digits; otherwise the point goes before the last `d` digits. Either way the
    // value is an integer over a power of ten: when both are exact doubles, one division
    // rounds it as reading the decimal text would.
    const std::size_t width =
        format.leading_zeros ? std::max<std::size_t>(word.size(), i + d) : word.size();
    const std::size_t decimals = format.leading_zeros ? width - i : d;
    if (width <= kExactDigits && decimals < std::size(kExactPowersOfTen)) {
      std::uint64_t n = 0;
      for (const char c : word) n = n * 10 + static_cast<std::uint64_t>(c - '0');
      for (std::size_t k = word.size(); k < width; ++k) n *= 10;
      value = static_cast<double>(n) / kExactPowersOfTen[decimals];
    } else if (format.leading_zeros) {
      std::string digits(word);
      if (digits.size() < i + d) digits.append(i + d - digits.size(), '0');
      const std::size_t cut = std::min<std::size_t>(i, digits.size());
      std::string with_point = digits.substr(0, cut);
      with_point.push_back('.');
      with_point.append(digits, cut);
      value = parse_decimal(with_point);
    } else {
      value = parse_decimal(word);
      if (value) *value /= std::pow(10.0, static_cast<double>(d));
    }
    if (value && negative) *value = -*value;
  }
  if (!value) return std::nullopt;
  return *value * (format.metric ? 1.0 : kMmPerInch);
}

Point parse_drill_xy(std::string_view piece, double& last_x, double& last_y, bool incremental,
                     const DrillNumberFormat& format) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c != 'X' && c != 'Y') continue;
    const std::string_view word = word_after(piece, i);
    i += word.size();
    const auto v = parse_drill_number(word, format);
    if (!v) continue;
    double& last = c == 'X' ? last_x : last_y;
    last = incremental ? last + *v : *v;
  }
  return Point{last_x, last_y};
}

std::optional<bool> drill_plating_hint(std::string_view file_name, std::string_view text) {
  std::size_t cut = std::min<std::size_t>(text.size(), 4000);
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  const std::string name = ascii_upper(file_name);
  const std::string head = ascii_upper(text.substr(0, cut));
  if (contains(name, "NPTH") || contains(name, "NON-PLATED") || contains(name, "NON_PLATED") ||
      contains(name, "NONPLATED") || contains(head, "NON_PLATED") || contains(head, "NONPLATED") ||
      contains(head, "NPTH")) {
    return false;
  }
  if (contains(name, "PTH") || contains(name, "PLATED") || contains(head, "TYPE=PLATED") ||
      contains(head, ",PLATED,")) {
    return true;
  }
  return std::nullopt;
}

DrillFile read_excellon(std::string_view text, std::string_view file_name,
                        const DrillDefaults& defaults) {
  Reader r;
  r.apply_defaults(defaults);
  r.file_name = std::string(file_name);
  r.file_plating = drill_plating_hint(file_name, text);
  const std::string name = ascii_upper(file_name);
  r.name_not_plated = contains(name, "NPTH") || contains(name, "NON-PLATED") ||
                      contains(name, "NON_PLATED") || contains(name, "NONPLATED");
  r.read(text);
  return std::move(r.out);
}

kv::expected<DrillFile, IoError> read_excellon_file(const std::filesystem::path& path,
                                                    const DrillDefaults& defaults,
                                                    std::uint64_t max_bytes) {
  auto bytes = read_whole_file(path, max_bytes);
  if (!bytes) return kv::unexpected(std::move(bytes).error());
  const std::string name = file_name_text(path);
  if (is_valid_utf8(*bytes)) return read_excellon(*bytes, name, defaults);
  DrillFile f = read_excellon(decode_utf8_lossy(*bytes), name, defaults);
  f.warnings.insert(f.warnings.begin(), "文件含有非 UTF-8 字符，已按替换字符读取");
  return f;
}

}  // namespace kv
