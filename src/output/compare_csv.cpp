/*
 * Writes comparison findings as CSV, leaving out the consistent ones. compare_csv_text builds the
 * whole table in memory, and write_compare_csv counts the rows separately before handing that text
 * to the atomic writer. With nothing to report the file still gets its header and the count is 0.
 */
#include "output/compare_csv.h"

#include <algorithm>

#include <fmt/format.h>

#include "output/csv.h"
#include "platform/atomic_file.h"

namespace kv {

std::string compare_csv_file_name(std::string_view stem) {
  return fmt::format("{}_compare_diff.csv", stem);
}

std::string compare_csv_text(std::string_view reference_file_name,
                             std::span<const CompareFinding> findings) {
  std::string out = "\xEF\xBB\xBF";
  out += "类型,焊盘ID,中心X(mm),中心Y(mm),本软件面积(mm²),参考面积(mm²),面积差(%),说明,参考文件\n";
  const std::string ref_field = csv_escape(reference_file_name);
  for (const CompareFinding& f : findings) {
    if (f.kind == CompareKind::Consistent) continue;
    std::string note = f.note;
    // Commas in a note become spaces, so it is quoted only for quotes or line breaks. The
    // reference file name keeps its commas and is quoted instead.
    std::replace(note.begin(), note.end(), ',', ' ');
    // The plus flag shows the direction of the area difference: 5 prints as +5.00.
    fmt::format_to(std::back_inserter(out), "{},{},{:.4f},{:.4f},{:.4f},{:.4f},{:+.2f},{},{}\n",
                   compare_kind_label(f.kind), f.pad_id ? fmt::format("{}", *f.pad_id) : "",
                   f.center.x, f.center.y, f.own_area, f.ref_area, f.area_diff_pct,
                   csv_escape(note), ref_field);
  }
  return out;
}

kv::expected<std::size_t, std::string> write_compare_csv(const std::filesystem::path& path,
                                                         std::string_view reference_file_name,
                                                         std::span<const CompareFinding> findings) {
  // This condition must match the one that skips rows in compare_csv_text, or the returned count
  // would be wrong.
  const std::size_t rows = static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [](const CompareFinding& f) { return f.kind != CompareKind::Consistent; }));
  if (auto w = write_file_atomic(path, compare_csv_text(reference_file_name, findings)); !w)
    return kv::unexpected(w.error());
  return rows;
}

}  // namespace kv
