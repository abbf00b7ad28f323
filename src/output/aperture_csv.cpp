/*
 * Formats stencil apertures as CSV text in memory and passes it to write_file_atomic. Each list
 * entry gives one row, in list order, combining its pad's fields with those of the opening. The
 * optional attributes, the method label and the warnings go through csv_escape.
 */
#include "output/aperture_csv.h"

#include <fmt/format.h>

#include "output/csv.h"
#include "output/warning_text.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

// A missing value gives an empty field rather than no field, so the columns after it keep their
// place.
std::string optional_field(const std::optional<std::string>& v) {
  return v ? csv_escape(*v) : std::string{};
}

}  // namespace

std::string build_aperture_csv(const std::vector<StencilAperture>& apertures) {
  std::string out;
  // An estimate of 120 bytes a row plus the header; longer rows only make the string grow.
  out.reserve(apertures.size() * 120 + 256);
  out += "\xEF\xBB\xBF";
  out +=
      "id,x,y,size_x,size_y,rotation,shape,area,source,dcode,component,pin,net,method,rule,"
      "aperture_area,area_ratio,aspect_ratio,needs_review,warnings\n";
  for (const StencilAperture& a : apertures) {
    const PadRecord& p = a.pad;
    const std::string dcode = p.aperture ? fmt::format("{}", p.aperture->d_code) : std::string{};
    // The 20 placeholders must stay in step with the 20 header names. p.area is the pad's area,
    // a.area the opening's.
    fmt::format_to(std::back_inserter(out),
                   "{},{:.4f},{:.4f},{:.4f},{:.4f},{:.2f},{},{:.5f},{},{},{},{},{},{},{},{:.5f},"
                   "{:.3f},{:.2f},{},{}\n",
                   p.id, p.center.x, p.center.y, p.width, p.height, p.rotation_deg,
                   pad_shape_name(p.shape), p.area, pad_source_name(p.source), dcode,
                   optional_field(p.component), optional_field(p.pin), optional_field(p.net),
                   csv_escape(decision_source_label(a)), optional_field(a.rule_id), a.area,
                   a.area_ratio, a.aspect_ratio, a.needs_review ? "true" : "false",
                   csv_escape(joined_warnings(a.warnings)));
  }
  return out;
}

kv::expected<void, std::string> write_aperture_csv(const std::filesystem::path& path,
                                                   const std::vector<StencilAperture>& apertures) {
  return write_file_atomic(path, build_aperture_csv(apertures));
}

}  // namespace kv
