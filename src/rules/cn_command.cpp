/*
 * Reads a requirement text by looking for fixed keywords rather than parsing sentences. The text
 * is trimmed once, then independent passes look for the opening mode, mirroring, approval,
 * thickness, spacing and panel layout, and each hit fills a plan field and adds a preview line.
 * Word requests count only if no negation in the same clause cancels them, and keyword numbers
 * must stand in their keyword's clause. All matching works on UTF-8 bytes, so separators and
 * keywords are measured by their byte length.
 */
#include "rules/cn_command.h"

#include <array>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "platform/text.h"

namespace kv {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::array<std::string_view, 4> kMergeOnlyWords = {"只拼", "不改孔", "仅合拼",
                                                             "原图合拼"};
constexpr std::array<std::string_view, 4> kOneToOneWords = {"1:1", "1：1", "露铜", "原尺寸"};
constexpr std::array<std::string_view, 4> kStandardWords = {"公司规范", "标准规则", "标准开",
                                                            "自动开"};
// Only a side word directly before the mirror word counts; a space between the two already breaks
// the match.
constexpr std::array<std::string_view, 3> kMirrorSides = {"反面", "底层", "背面"};
constexpr std::array<std::string_view, 3> kApproveWords = {"全部批准", "全批准", "一键批准"};
constexpr std::array<std::string_view, 4> kThicknessWords = {"厚度", "厚", "T=", "t="};
constexpr std::array<std::string_view, 3> kSpacingWords = {"间隔", "间距", "板距"};
// A value keyword ends the search for the number of another keyword.
constexpr std::array<std::string_view, 4> kThicknessStops = {"间隔", "间距", "板距", "拼"};
// The layout word is a stop because a count follows it: "间距拼2x3" must not give a spacing of 2.
constexpr std::array<std::string_view, 5> kSpacingStops = {"厚度", "厚", "T=", "t=", "拼"};

// Words that cancel the request they stand before ("取消底层镜像", "底层不镜像", "暂不全部批准").
constexpr std::array<std::string_view, 16> kNegations = {
    "不需要", "不需", "不要", "不用", "不做", "不", "取消", "关闭",
    "关掉",   "去掉", "去除", "无需", "无须", "免", "勿",   "禁止"};
// Words that may stand between a negation and the request it cancels.
constexpr std::array<std::string_view, 14> kFillers = {"底层", "反面", "背面", "底面", "钢网",
                                                       "钢片", "的",   "做",   "进行", "按",
                                                       "用",   "采用", "使用", "走"};
// Words right after a request that cancel it ("底层镜像取消", "镜像：否").
constexpr std::array<std::string_view, 3> kTrailingNegations = {"取消", "关闭", "否"};

// Separators between clauses; a number never belongs to a keyword of another clause.
constexpr std::array<std::string_view, 12> kClauseEnds = {"，", ",", "；", ";", "。", "、",
                                                          "！", "!", "？", "?", "\n", "\r"};

// Start of the clause that holds position pos.
std::size_t clause_start(std::string_view text, std::size_t pos) {
  std::size_t start = 0;
  for (std::string_view sep : kClauseEnds) {
    const std::size_t at = text.substr(0, pos).rfind(sep);
    // The latest separator before pos wins. Its full size is added because most separators take
    // several bytes, and a clause must not begin inside one.
    if (at != std::string_view::npos) start = std::max(start, at + sep.size());
  }
  return start;
}
// End (exclusive) of the clause that holds position pos.
std::size_t clause_end(std::string_view text, std::size_t pos) {
  std::size_t end = text.size();
  for (std::string_view sep : kClauseEnds) {
    const std::size_t at = text.find(sep, pos);
    if (at != std::string_view::npos) end = std::min(end, at);
  }
  return end;
}

// True when the keyword occurrence [pos, pos + len) is cancelled by a negation in its clause:
// one right before it (fillers such as "底层" or "按" may stand between) or right after it.
bool negated(std::string_view text, std::size_t pos, std::size_t len) {
  // Only the text before the keyword is examined, so the "不" inside "不改孔" does not cancel that
  // keyword itself.
  std::string_view before = text.substr(clause_start(text, pos), pos - clause_start(text, pos));
  for (;;) {
    before = trim(before);
    bool stripped = false;
    // Negations are tested before fillers are stripped, in every round. For "不按标准规则" the first
    // round strips "按", the second finds "不". Each further round needs a shorter text, so the loop
    // ends.
    for (std::string_view neg : kNegations)
      if (ends_with(before, neg)) return true;
    for (std::string_view filler : kFillers) {
      if (ends_with(before, filler)) {
        before.remove_suffix(filler.size());
        stripped = true;
        break;
      }
    }
    if (!stripped) break;
  }
  // Colons and equals signs are skipped so that "镜像：否" reads as a refusal. They are not clause
  // ends, which also keeps "1:1" in one piece.
  const std::size_t from = pos + len;
  std::string_view after = text.substr(from, clause_end(text, from) - from);
  for (;;) {
    after = trim(after);
    if (starts_with(after, "=") || starts_with(after, ":")) {
      after.remove_prefix(1);
      continue;
    }
    if (starts_with(after, "：")) {
      after.remove_prefix(std::string_view("：").size());
      continue;
    }
    break;
  }
  for (std::string_view neg : kTrailingNegations)
    if (starts_with(after, neg)) return true;
  return false;
}

// True when one of the words occurs at least once without a negation.
bool has_affirmed(std::string_view text, Words words) {
  for (std::string_view w : words) {
    // A negated occurrence does not end the search, as a later one may still be a plain request.
    // Stepping by one byte is harmless: a UTF-8 keyword cannot match from the middle of a
    // character.
    for (std::size_t at = text.find(w); at != std::string_view::npos; at = text.find(w, at + 1))
      if (!negated(text, at, w.size())) return true;
  }
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<double> parse_decimal(std::string_view run) {
  if (run.empty()) return std::nullopt;
  double v = 0.0;
  const auto [ptr, ec] =
      std::from_chars(run.data(), run.data() + run.size(), v, std::chars_format::fixed);
  // The whole run must be consumed, so "1.2.3" or a lone "." gives no number rather than a part of
  // one.
  if (ec != std::errc{} || ptr != run.data() + run.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> parse_count(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // A digit run too long for 64 bits fails here and counts as no number, so it cannot wrap around
  // into the accepted range.
  if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Mirroring of the bottom stencil: "反面镜像" (or 底层, 背面) asks for it, a negated mention
// of mirroring ("不镜像", "取消镜像", "取消底层镜像", "底层不镜像") refuses it. A plain request
// wins over a refusal elsewhere in the text.
std::optional<bool> mirror_request(std::string_view text) {
  static constexpr std::string_view kMirror = "镜像";
  bool on = false;
  bool off = false;
  for (std::size_t at = text.find(kMirror); at != std::string_view::npos;
       at = text.find(kMirror, at + 1)) {
    const std::string_view before = text.substr(0, at);
    bool sided = false;
    for (std::string_view side : kMirrorSides) sided = sided || ends_with(before, side);
    // Negation is tested first, since "取消底层镜像" also has a side word right before the mirror word.
    // A mention with neither a side nor a negation leaves the request open.
    if (negated(text, at, kMirror.size()))
      off = true;
    else if (sided)
      on = true;
  }
  if (on) return true;
  if (off) return false;
  return std::nullopt;
}

// Finds the first N x M whose counts are both 1 to 10. In "100x80，拼 2×3" the first pair is out of
// range and skipped, and the result is 2 columns and 3 rows.
std::optional<std::pair<unsigned, unsigned>> layout_request(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*' || text[i] == 'X') {
      s += 'x';
    } else if (text.substr(i, 2) == "×") {
      // The multiplication sign takes two bytes in UTF-8, so its second byte is skipped as well.
      s += 'x';
      ++i;
    } else {
      s += text[i];
    }
  }
  // The bounds leave at least one character on either side of the "x". If that is not a digit, the
  // run is empty and parse_count rejects it.
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] != 'x') continue;
    std::size_t b = i;
    while (b > 0 && is_digit(s[b - 1])) --b;
    std::size_t e = i + 1;
    while (e < s.size() && is_digit(s[e])) ++e;
    const auto n = parse_count(std::string_view(s).substr(b, i - b));
    const auto m = parse_count(std::string_view(s).substr(i + 1, e - i - 1));
    if (n && m && *n >= 1 && *n <= 10 && *m >= 1 && *m <= 10)
      return std::pair{static_cast<unsigned>(*n), static_cast<unsigned>(*m)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> number_after_keyword(std::string_view text, Words keywords,
                                           Words stop_words) {
  // List order outranks text order: every occurrence of the first keyword is tried before the
  // second keyword is looked for.
  for (std::string_view key : keywords) {
    if (key.empty()) continue;
    for (std::size_t at = text.find(key); at != std::string_view::npos;
         at = text.find(key, at + 1)) {
      const std::size_t from = at + key.size();
      const std::string_view clause = text.substr(from, clause_end(text, from) - from);
      std::size_t i = 0;
      bool stopped = false;
      // Units, colons and other words between keyword and number are passed over until a digit or
      // a dot. Reaching the clause end leaves an empty run, which parse_decimal rejects, and the
      // next occurrence is tried.
      while (i < clause.size() && !is_digit(clause[i]) && clause[i] != '.') {
        for (std::string_view stop : stop_words)
          stopped = stopped || (!stop.empty() && starts_with(clause.substr(i), stop));
        if (stopped) break;
        ++i;
      }
      if (stopped) continue;
      std::size_t e = i;
      while (e < clause.size() && (is_digit(clause[e]) || clause[e] == '.')) ++e;
      if (auto v = parse_decimal(clause.substr(i, e - i))) return v;
    }
  }
  return std::nullopt;
}

CnCommandPlan parse_cn_command(std::string_view input) {
  CnCommandPlan plan;
  const std::string_view text = trim(input);
  plan.source_text = std::string(text);
  if (text.empty()) return plan;

  // The order decides when several modes are named: "1:1 原图合拼" also contains the one-to-one word
  // "1:1", so merging must be tested first.
  if (has_affirmed(text, kMergeOnlyWords)) {
    plan.open_mode = OpenMode::MergeOnly;
    plan.changes.emplace_back("开孔模式 → 1:1 原图合拼");
  } else if (has_affirmed(text, kOneToOneWords)) {
    plan.open_mode = OpenMode::OneToOneExposed;
    plan.changes.emplace_back("开孔模式 → 1:1 露铜开孔");
  } else if (has_affirmed(text, kStandardWords)) {
    plan.open_mode = OpenMode::CompanyStandard;
    plan.changes.emplace_back("开孔模式 → 标准规则开孔");
  }

  plan.mirror_bottom = mirror_request(text);
  // This tests whether mirroring was mentioned at all; an explicit refusal holds false and still
  // gets its preview line.
  if (plan.mirror_bottom)
    plan.changes.emplace_back(*plan.mirror_bottom ? "底层钢网 → 开启镜像输出"
                                                  : "底层钢网 → 关闭镜像");

  if (has_affirmed(text, kApproveWords)) {
    plan.approve_all = true;
    plan.changes.emplace_back("校核动作 → 批准全部待确认开孔");
  }

  // A number outside the range is dropped, not clamped, and no further thickness is searched for.
  // The plan keeps the value as written; only the preview is rounded to two decimals.
  if (auto v = number_after_keyword(text, kThicknessWords, kThicknessStops);
      v && *v >= 0.05 && *v <= 0.35) {
    plan.thickness = *v;
    plan.changes.push_back(fmt::format("钢片厚度 → {:.2f} mm", *v));
  }
  if (auto v = number_after_keyword(text, kSpacingWords, kSpacingStops); v && *v >= 0 && *v <= 50) {
    plan.panel_spacing = *v;
    plan.changes.push_back(fmt::format("拼板边到边间距 → {:.1f} mm", *v));
  }
  if (auto layout = layout_request(text)) {
    plan.panel_cols = layout->first;
    plan.panel_rows = layout->second;
    plan.changes.push_back(fmt::format("拼板排版 → {} × {}", layout->first, layout->second));
  }
  return plan;
}

}  // namespace kv
