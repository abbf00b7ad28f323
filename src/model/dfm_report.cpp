/*
 * Turns review severities and kinds into display labels, and adds findings to a report while
 * keeping its counters in step with its list.
 */
#include "model/dfm_report.h"

#include <cstddef>
#include <utility>

namespace kv {

std::string_view dfm_severity_label(DfmSeverity s) {
  switch (s) {
    case DfmSeverity::Error:
      return "错误";
    case DfmSeverity::Warning:
      return "警告";
    case DfmSeverity::Hint:
      return "提示";
  }
  // Reached just for a value outside the enumeration, which is shown as a hint.
  return "提示";
}

std::string_view dfm_kind_label(DfmIssueKind k) {
  switch (k) {
    case DfmIssueKind::AreaRatio:
      return "面积比不足";
    case DfmIssueKind::AspectRatio:
      return "宽厚比不足";
    case DfmIssueKind::ViaInside:
      return "开口含过孔";
    case DfmIssueKind::WebWidth:
      return "桥连间距小";
    case DfmIssueKind::Duplicate:
      return "重孔/重叠";
    case DfmIssueKind::OverMask:
      return "超出阻焊窗";
    case DfmIssueKind::ThermalCoverage:
      return "散热覆盖率";
    case DfmIssueKind::BoardEdge:
      return "距板边过近";
    case DfmIssueKind::ManualReview:
      return "需人工确认";
  }
  return "需人工确认";
}

void push_dfm_issue(DfmReport& report, DfmIssue issue) {
  // Both counters are updated before the move. Issues are appended in call order without sorting,
  // so errors-first order is not established here.
  ++report.counts[static_cast<std::size_t>(issue.severity)];
  ++report.by_kind[issue.kind];
  report.issues.push_back(std::move(issue));
}

}  // namespace kv
