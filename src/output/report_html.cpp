/*
 * Builds the stencil confirmation report as one HTML page and writes it to disk. report_parts
 * calls the section writers in page order, handing them the same two sides, top before bottom, and
 * a verdict computed beforehand so that the attention list and the DFM section agree. The sections
 * append to a TextParts, because the opening paths of the previews may arrive as separate parts.
 * Package, scheme and board names, warnings and DFM texts are escaped on their way into the
 * markup.
 */
#include "output/report_html.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "output/path_text.h"
#include "output/warning_text.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

// Shared by both sides, not per side. The section heading spells out the same 40, so change the
// two together.
constexpr std::size_t kMaxDetailRows = 40;
// Shared by both sides and all severities. Errors are listed first, so the cut falls on the least
// severe findings.
constexpr std::size_t kMaxDfmRows = 60;

// The negation makes a box with a NaN corner count as empty too. A box of zero width or height is
// not empty.
bool box_empty(const BBox& b) { return !(b.min_x <= b.max_x && b.min_y <= b.max_y); }

// Appends formatted text in place. Braces in the format are placeholders, which is why the style
// sheet and the script, full of literal braces, are appended with += instead.
template <class... Args>
void put(std::string& out, fmt::format_string<Args...> f, Args&&... args) {
  fmt::format_to(std::back_inserter(out), f, std::forward<Args>(args)...);
}

// The class names here are shared with the markup written below and, for card, svg-wrap, svg-tools
// and dragging, with the script; rename them together.
const char* const kStyle =
    "<style>\n"
    "  body { font-family: \"Microsoft YaHei UI\", \"PingFang SC\", sans-serif; color: #1f2328; "
    "margin: 24px 32px; font-size: 13px; }\n"
    "  h1 { font-size: 20px; margin: 0 0 8px 0; border-bottom: 2px solid #186add; padding-bottom: "
    "6px; }\n"
    "  h2 { font-size: 15px; margin: 18px 0 8px 0; color: #186add; }\n"
    "  table { border-collapse: collapse; width: 100%; margin-bottom: 12px; }\n"
    "  th, td { border: 1px solid #d0d7de; padding: 5px 8px; text-align: left; }\n"
    "  th { background: #f6f8fa; font-weight: 600; }\n"
    "  .grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(420px, 1fr)); gap: "
    "16px; }\n"
    "  .card { border: 1px solid #d0d7de; border-radius: 6px; padding: 10px; }\n"
    "  .card-head { display: flex; justify-content: space-between; align-items: center; gap: 8px; "
    "flex-wrap: wrap; }\n"
    "  .svg-tools { display: inline-flex; gap: 4px; align-items: center; font-size: 12px; color: "
    "#57606a; }\n"
    "  .svg-tools button { border: 1px solid #d0d7de; background: #f6f8fa; color: #24292f; "
    "border-radius: 4px; padding: 1px 7px; cursor: pointer; font-size: 12px; }\n"
    "  .svg-tools button:hover { background: #eaeef2; }\n"
    "  .svg-wrap { position: relative; overflow: hidden; background: #101418; border-radius: 4px; "
    "margin-top: 6px; cursor: grab; user-select: none; }\n"
    "  .svg-wrap.dragging { cursor: grabbing; }\n"
    "  .svg-wrap svg { display: block; width: 100%; height: auto; }\n"
    "  .warn { color: #b45309; }\n"
    "  .err { color: #cf222e; }\n"
    "  .sign { margin-top: 28px; display: flex; justify-content: space-between; border-top: 1px "
    "dashed #8c959f; padding-top: 12px; }\n"
    "  @media print { body { margin: 10mm; } .svg-tools { display: none; } }\n"
    "</style>\n";

// Zoom (wheel, buttons), pan (drag) and reset (double click, button) of every preview.
const char* const kScript = R"JS((function () {
  document.querySelectorAll('.card').forEach(function (card) {
    var wrap = card.querySelector('.svg-wrap');
    var svg = wrap ? wrap.querySelector('svg') : null;
    if (!wrap || !svg) return;
    var init = svg.getAttribute('viewBox').trim().split(/\s+/).map(Number);
    var box = init.slice();
    function apply() {
      svg.setAttribute('viewBox', box.map(function (v) { return v.toFixed(3); }).join(' '));
    }
    function zoom(f, rx, ry) {
      var w = Math.min(Math.max(box[2] * f, init[2] * 0.02), init[2] * 4);
      var h = w * init[3] / init[2];
      box[0] += (box[2] - w) * rx;
      box[1] += (box[3] - h) * ry;
      box[2] = w;
      box[3] = h;
      apply();
    }
    function reset() { box = init.slice(); apply(); }
    wrap.addEventListener('wheel', function (e) {
      e.preventDefault();
      var r = svg.getBoundingClientRect();
      var rx = Math.min(Math.max((e.clientX - r.left) / r.width, 0), 1);
      var ry = Math.min(Math.max((e.clientY - r.top) / r.height, 0), 1);
      zoom(e.deltaY > 0 ? 1.18 : 1 / 1.18, rx, ry);
    }, { passive: false });
    var drag = null;
    wrap.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      drag = { x: e.clientX, y: e.clientY, box: box.slice() };
      wrap.classList.add('dragging');
    });
    window.addEventListener('mousemove', function (e) {
      if (!drag) return;
      var r = svg.getBoundingClientRect();
      box[0] = drag.box[0] - (e.clientX - drag.x) * drag.box[2] / r.width;
      box[1] = drag.box[1] - (e.clientY - drag.y) * drag.box[3] / r.height;
      apply();
    });
    window.addEventListener('mouseup', function () {
      drag = null;
      wrap.classList.remove('dragging');
    });
    wrap.addEventListener('dblclick', reset);
    card.querySelectorAll('.svg-tools button').forEach(function (b) {
      b.addEventListener('click', function () {
        var act = b.getAttribute('data-act');
        if (act === 'in') zoom(1 / 1.35, 0.5, 0.5);
        else if (act === 'out') zoom(1.35, 0.5, 0.5);
        else reset();
      });
    });
  });
})();
)JS";

// One stencil side as the sections see it. It only views the openings and the DFM report, so the
// data behind them must outlive it.
struct Side {
  const char* label;        // summary and preview
  const char* short_label;  // detail list
  // Fill of the openings in the preview, as a CSS colour.
  const char* colour;
  std::span<const StencilAperture> list;
  // Null when the side came without a DFM result, which is different from a report without
  // findings.
  const DfmReport* dfm;
};

// The viewBox of the previews in millimetres and the line width of the board outline. SVG y points
// down, so top is the negated upper edge.
struct Frame {
  double x0 = 0, top = 0, w = 1, h = 1, stroke = 0.08;
};

// One frame serves both sides, so their previews show the same area at the same scale.
Frame preview_frame(const BBox& board_box, const ReportInput& in) {
  // Without a board box the previews frame the openings, so that they can still be seen.
  BBox b = board_box;
  if (box_empty(b)) {
    // Starts again from a default box, so that no corner of the unusable board box leaks into the
    // frame.
    b = BBox{};
    for (const auto* list : {&in.top, &in.bottom})
      for (const StencilAperture& a : *list) bbox_add(b, polygons_bbox(a.outline));
  }
  Frame f;
  // Neither a board nor a ring to frame: a 2 × 2 mm window around the origin keeps the viewBox at
  // a usable size.
  if (box_empty(b)) {
    f.x0 = -1;
    f.top = -1;
    f.w = f.h = 2;
    return f;
  }
  const double w = b.max_x - b.min_x, h = b.max_y - b.min_y;
  // The margin is 3 % of the longer side plus 1 mm. A board from (0, 0) to (100, 50) gets e = 4,
  // hence x0 = -4, top = -54, w = 108 and h = 58.
  const double e = 0.03 * std::max(w, h) + 1;
  f.x0 = b.min_x - e;
  f.top = -(b.max_y + e);
  f.w = std::max(w + 2 * e, 1.0);
  f.h = std::max(h + 2 * e, 1.0);
  // The line follows the board size only between 16 mm (0.08) and 50 mm (0.25); the 100 mm board
  // above would ask for 0.5 and gets 0.25.
  f.stroke = std::clamp(0.005 * std::max(w, h), 0.08, 0.25);
  return f;
}

}  // namespace

// Makes text fit for element content and quoted attributes. Each input character is handled once,
// so an ampersand it writes is not escaped again, but a second call on the result would do so and
// show "&amp;" to the reader. Other bytes pass unchanged, which keeps UTF-8 sequences whole.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

namespace {

// The figures the attention list and the DFM section share.
struct Verdict {
  // Indexed by severity: 0 errors, 1 warnings, 2 hints, summed over both sides.
  std::uint32_t dfm_counts[3] = {0, 0, 0};
  // Set as soon as one side has a report, even one without findings.
  bool dfm_known = false;
  bool any_opening = false;
};

Verdict verdict_of(std::span<const Side> sides) {
  Verdict v;
  // The verdict counts the DFM findings too: an error or warning of the review is never
  // covered by "all passed".
  for (const Side& s : sides) {
    if (s.dfm == nullptr) continue;
    v.dfm_known = true;
    for (int k = 0; k < 3; ++k) v.dfm_counts[k] += s.dfm->counts[k];
  }
  // Without a single opening nothing passed: no stencil can be made from this package.
  v.any_opening = std::any_of(sides.begin(), sides.end(), [](const Side& s) {
    // An aperture whose outline is empty does not count as an opening here.
    return std::any_of(s.list.begin(), s.list.end(),
                       [](const StencilAperture& a) { return !a.outline.empty(); });
  });
  return v;
}

// Expects the package name already escaped, as it goes into both the title and the table; the
// scheme name is escaped here.
void put_head(std::string& out, const ReportInput& in, const std::string& package) {
  const std::string scheme =
      in.scheme_name.empty() ? std::string("默认通用规则") : html_escape(in.scheme_name);
  const bool empty_box = box_empty(in.board_box);
  // An empty box has no meaningful extent, so the size is printed as 0.00 × 0.00 rather than as a
  // difference of unusable corners.
  const double bw = empty_box ? 0.0 : in.board_box.max_x - in.board_box.min_x;
  const double bh = empty_box ? 0.0 : in.board_box.max_y - in.board_box.min_y;
  out += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
  put(out, "<title>钢网开孔确认报告 - {}</title>\n", package);
  out += kStyle;
  out += "</head>\n<body>\n<h1>SMT 激光钢网开孔确认报告</h1>\n<table>\n";
  put(out, "  <tr><th>料号 / 目录</th><td>{}</td><th>工艺方案</th><td>{}</td></tr>\n", package,
      scheme);
  put(out,
      "  <tr><th>板框尺寸</th><td>{:.2f} × {:.2f} mm</td><th>钢片厚度</th><td>{:.2f} "
      "mm</td></tr>\n",
      bw, bh, in.spec.thickness);
  put(out,
      "  <tr><th>FPC 胀缩 X / Y</th><td>{:.4f} / {:.4f}</td><th>IPC-7525 校核下限</th><td>面积比 ≥ "
      "{:.2f} · 宽厚比 ≥ {:.2f}</td></tr>\n",
      in.spec.shrinkX, in.spec.shrinkY, in.spec.minAreaRatio, in.spec.minAspectRatio);
  out += "</table>\n";
}

// Writes one row for each side that has apertures; a side without any gets no row, not a row of
// zeros.
void put_summary(std::string& out, std::span<const Side> sides) {
  out +=
      "<h2>一、开孔汇总</h2><table><tr><th>面别</th><th>开孔总数</th><th>总开孔面积 "
      "(mm²)</th><th>待人工确认</th><th>IPC-7525 告警</th></tr>";
  for (const Side& s : sides) {
    if (s.list.empty()) continue;
    double area = 0.0;
    std::size_t review = 0, warned = 0;
    for (const StencilAperture& a : s.list) {
      // A plain sum of the apertures' own areas; overlaps are not united.
      area += a.area;
      review += a.needs_review ? 1 : 0;
      // Counts apertures, not warnings: one with three warnings adds 1. If it also needs review,
      // it appears in both columns.
      warned += a.warnings.empty() ? 0 : 1;
    }
    put(out,
        "<tr><td>{}</td><td>{}</td><td>{:.3f}</td><td class=\"err\">{}</td><td "
        "class=\"warn\">{}</td></tr>\n",
        s.label, s.list.size(), area, review, warned);
  }
  out += "</table>";
}

// Takes the whole TextParts rather than a string, since append_openings_path may add parts of its
// own.
void put_previews(TextParts& text, const ReportInput& in, std::span<const Side> sides) {
  const Frame frame = preview_frame(in.board_box, in);
  text.tail() +=
      "<h2>二、两面开孔矢量预览 <span "
      "style=\"font-size:12px;font-weight:400;color:#57606a;\">（黄线为 PCB 板框 · 支持滚轮缩放 / "
      "拖拽平移）</span></h2><div class=\"grid\">";
  for (const Side& s : sides) {
    if (s.list.empty()) continue;
    // Used only up to the openings' path. That call may put new parts behind this string, so the
    // closing tags must ask for tail() again to land after the path.
    std::string& out = text.tail();
    // The script reads data-act: "in" and "out" zoom, any other value resets the view.
    put(out,
        "<div class=\"card\"><div class=\"card-head\"><strong>{}（{} 个开孔）</strong><span "
        "class=\"svg-tools\"><button type=\"button\" data-act=\"in\">+</button><button "
        "type=\"button\" data-act=\"out\">-</button><button type=\"button\" "
        "data-act=\"reset\">复原</button></span></div>\n",
        s.label, s.list.size());
    // The script splits this viewBox into its four numbers and divides by the width, so it must
    // stay four numbers with a width above zero. Adding 0.0 turns a negative zero into 0.
    put(out, "<div class=\"svg-wrap\"><svg viewBox=\"{:.2f} {:.2f} {:.2f} {:.2f}\">\n", frame.x0,
        frame.top + 0.0, frame.w, frame.h);
    // Without an outline only the yellow board line is left out; the openings are still drawn.
    if (in.board_outline != nullptr && !in.board_outline->empty()) {
      put(out,
          "<path fill=\"none\" stroke=\"#e0c050\" stroke-width=\"{:.3f}\" "
          "stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"",
          frame.stroke);
      for (const Ring& r : *in.board_outline) append_ring_path(out, r, PathDecimals::Two);
      out += "\"/>";
    }
    // All openings of the side share one path. The even-odd rule leaves a hole ring inside its
    // outer ring unfilled whichever way the rings run.
    put(out, "<path fill-rule=\"evenodd\" fill=\"{}\" d=\"", s.colour);
    append_openings_path(text, s.list, PathDecimals::Two);
    text.tail() += "\"/></svg></div></div>";
  }
  text.tail() += "</div>";
}

// Lists the apertures that need a look, top side first. When there are none, a single row says
// why, chosen from the verdict.
void put_attention(std::string& out, std::span<const Side> sides, const Verdict& v) {
  out +=
      "<h2>三、告警与人工/特殊处理明细（前 40 条）</h2><table><tr><th>面别</th><th>焊盘 "
      "ID</th><th>中心 (mm)</th><th>方式</th><th>面积比</th><th>告警 / 说明</th></tr>";
  std::size_t rows = 0, unlisted = 0;
  for (const Side& s : sides) {
    for (const StencilAperture& a : s.list) {
      // Only an aperture made by rule, without warnings and without a review flag, is skipped. A
      // row without warnings is therefore here for its flag or its source, which is what the
      // fallback note says.
      if (!a.needs_review && a.warnings.empty() && a.source == ApertureSource::Rule) continue;
      // Keeps walking past the limit to count the rest: 45 matching apertures give 40 rows and a
      // closing line for 5.
      if (rows >= kMaxDetailRows) {
        ++unlisted;
        continue;
      }
      const std::string note = a.warnings.empty() ? std::string("人工确认/编辑")
                                                  : html_escape(joined_warnings(a.warnings));
      put(out,
          "<tr><td>{}</td><td>#{}</td><td>({:.2f}, {:.2f})</td><td>{}</td><td>{:.2f}</td><td>{}</"
          "td></tr>\n",
          s.short_label, a.pad.id, a.pad.center.x, a.pad.center.y,
          html_escape(decision_source_label(a)), a.area_ratio, note);
      ++rows;
    }
  }
  if (unlisted > 0) {
    // Something can only be unlisted once the table is full, so the empty-table cases below need
    // not consider it.
    put(out, "<tr><td colspan=\"6\">另有 {} 项未列出。</td></tr>", unlisted);
  } else if (rows == 0 && !v.any_opening) {
    // Must be tested before the plain empty case, or a layout without openings would be reported
    // as having passed.
    out += "<tr><td colspan=\"6\" class=\"err\">没有任何开孔，未生成钢网。</td></tr>";
  } else if (rows == 0) {
    // Hints (index 2) do not hold back the all-passed line; a single error or warning does.
    if (v.dfm_counts[0] + v.dfm_counts[1] == 0) {
      out += "<tr><td colspan=\"6\">全部开孔通过 IPC-7525 自动校核，无异常告警。</td></tr>";
    } else {
      put(out,
          "<tr><td colspan=\"6\" class=\"err\">开孔通过 IPC-7525 自动校核，但 DFM 校核有 {} "
          "项错误、{} "
          "项警告，见下文。</td></tr>",
          v.dfm_counts[0], v.dfm_counts[1]);
    }
  }
  out += "</table>";
}

// The heading takes its figures from the verdict's counts, while the rows and the unlisted figure
// come from walking the issues themselves.
void put_dfm(std::string& out, std::span<const Side> sides, const Verdict& v) {
  put(out, "<h2>四、DFM 校核（错误 {} · 警告 {} · 提示 {}）</h2>", v.dfm_counts[0], v.dfm_counts[1],
      v.dfm_counts[2]);
  // Says that no result was attached instead of reporting no findings. Returning here is fine for
  // the markup, as the table is not opened yet.
  if (!v.dfm_known) {
    out += "<p class=\"warn\">本次导出未附 DFM 校核结果。</p>";
    return;
  }
  out += "<table><tr><th>面别</th><th>级别</th><th>类别</th><th>问题</th><th>建议</th></tr>";
  std::size_t listed = 0, total = 0;
  // One pass per severity over both sides, so the errors of the bottom side come before the
  // warnings of the top side. Within one severity and side the report's own order is kept.
  for (int severity = 0; severity < 3; ++severity) {
    for (const Side& s : sides) {
      if (s.dfm == nullptr) continue;
      for (const DfmIssue& issue : s.dfm->issues) {
        if (static_cast<int>(issue.severity) != severity) continue;
        ++total;
        // Continues rather than stops, so that total covers every finding: 75 of them give 60 rows
        // and a line for the other 15.
        if (listed >= kMaxDfmRows) continue;
        const char* cls = severity == 0 ? " class=\"err\"" : severity == 1 ? " class=\"warn\"" : "";
        put(out, "<tr><td>{}</td><td{}>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n",
            s.short_label, cls, dfm_severity_label(issue.severity), dfm_kind_label(issue.kind),
            html_escape(issue.title), html_escape(issue.hint));
        ++listed;
      }
    }
  }
  // With no opening there was nothing to check, so this must come before the line that reports no
  // findings.
  if (total == 0 && !v.any_opening) {
    out += "<tr><td colspan=\"5\" class=\"err\">没有任何开孔，无可校核内容。</td></tr>";
  } else if (total == 0) {
    out += "<tr><td colspan=\"5\">DFM 校核无发现。</td></tr>";
  } else if (total > listed) {
    put(out, "<tr><td colspan=\"5\">另有 {} 项未列出。</td></tr>", total - listed);
  }
  out += "</table>";
}

// Lists the boards merged into the panel with their offsets and opening counts as given in the
// input. The section is left out when there are none.
void put_panel_boards(std::string& out, const ReportInput& in) {
  if (in.panel_boards.empty()) return;
  out +=
      "<h2>五、多板合并</h2><p>Gerber、DXF 与 CSV "
      "含以下合并板的开孔；上方汇总、预览与明细仅含主板。</p>"
      "<table><tr><th>合并板</th><th>偏移 (mm)</th><th>顶层开孔</th><th>底层开孔</th></tr>";
  for (const ReportPanelBoard& b : in.panel_boards) {
    put(out, "<tr><td>{}</td><td>({:.2f}, {:.2f})</td><td>{}</td><td>{}</td></tr>\n",
        b.name.empty() ? std::string("（未命名）") : html_escape(b.name), b.offset.x, b.offset.y,
        b.top_openings, b.bottom_openings);
  }
  out += "</table>";
}

// Must come last, since it closes the body and the document. The script looks up the cards as soon
// as it runs, so it has to stand after the previews.
void put_signatures(std::string& out) {
  out +=
      "\n<div class=\"sign\">\n"
      "  <div>工程制作：__________________</div>\n"
      "  <div>工艺审核：__________________</div>\n"
      "  <div>客户确认：__________________</div>\n"
      "  <div>日期：__________________</div>\n"
      "</div>\n<script>\n";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
}

}  // namespace

namespace {

// Shared by both public functions, so the returned string and the written file have the same
// content. The order of the calls is the order of the page.
TextParts report_parts(const ReportInput& in) {
  TextParts text;
  text.tail().reserve(64 * 1024);
  // Escaped once for both of its uses; put_head inserts it as it is.
  const std::string package = html_escape(in.package_name);
  // The order of this array decides which side comes first in every section.
  const Side sides[] = {
      {"顶层 (Top)", "顶层", "#3b82f6", in.top, in.top_dfm},
      {"底层 (Bottom)", "底层", "#10b981", in.bottom, in.bottom_dfm},
  };
  // Needed before any section that draws a conclusion, since it looks at both sides at once.
  const Verdict verdict = verdict_of(sides);
  put_head(text.tail(), in, package);
  put_summary(text.tail(), sides);
  put_previews(text, in, sides);
  put_attention(text.tail(), sides, verdict);
  put_dfm(text.tail(), sides, verdict);
  put_panel_boards(text.tail(), in);
  put_signatures(text.tail());
  return text;
}

}  // namespace

std::string build_report_html(const ReportInput& in) { return joined(report_parts(in).parts); }

kv::expected<void, std::string> write_report_html(const std::filesystem::path& path,
                                                  const ReportInput& input) {
  // Hands over the parts as they are, so the page is not joined into a second copy first. A write
  // error goes back to the caller unchanged.
  return write_file_atomic(path, report_parts(input).parts);
}

}  // namespace kv
