// Contents of the loading, background-jobs and file-drop overlays.
#include "app/overlay_content.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/app.h"
#include "app/file_drop.h"
#include "platform/fs.h"

namespace kv {

namespace {

// Subtracts in double and narrows afterwards, so a large clock value does not cost the short
// difference its precision.
float elapsed_s(const App& app, double started_at) {
  return static_cast<float>(app_now(app) - started_at);
}

// Rounds to nearest, so 127.5 gives 128. The clamp comes before the cast because converting an
// out-of-range double to an 8-bit integer is undefined.
std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// Drops the fraction where channel() rounds: 127.5 gives 127.
std::uint8_t channel_truncated(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

// Rounds down, so 59.6 ms counts as 59 and stays below a 60 ms threshold.
std::int64_t whole_ms(double elapsed_s) {
  return static_cast<std::int64_t>(std::floor(elapsed_s * 1000.0));
}

std::uint32_t progress_percent(float fraction) {
  const float p = std::round(fraction * 100.0f);
  // A negative float must not reach the unsigned cast, which is undefined for it.
  return p <= 0.0f ? 0u : static_cast<std::uint32_t>(p);
}

// Both branches with a bar require a total above 0, which also keeps the division below from
// dividing by zero.
LoadingOverlayContent load_progress_detail(std::uint64_t done, std::uint64_t total,
                                           std::uint8_t stage, float elapsed) {
  LoadingOverlayContent c;
  if (stage == 0) {
    c.detail = fmt::format("正在扫描目录与解压文件… ({:.1f}s)", elapsed);
  } else if (stage == 1 && total > 0) {
    c.bar = true;
    // Capped in case done runs past total. 3 of 8 gives 0.375, which progress_percent shows as 38.
    c.fraction = std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
    c.detail = fmt::format("多核并行解析图层：{} / {} ({}%) · {:.1f}s", done, total,
                           progress_percent(c.fraction), elapsed);
  } else if (stage == 2 && total > 0) {
    c.bar = true;
    c.fraction = 1.0f;
    // The total stands in both places, so the line reads as complete whatever done holds.
    c.detail = fmt::format("已解析 {} / {} 个文件，正在识别板框与提取焊盘… ({:.1f}s)", total, total,
                           elapsed);
  } else {
    // Takes stages 1 and 2 while the total is still 0, and any other stage value.
    c.detail = fmt::format("多核并行解析图层与焊盘提取中… ({:.1f}s)", elapsed);
  }
  return c;
}

// The order of the tests is the priority: a board load hides every other job, and a reference job
// shows when none of the others runs.
std::optional<LoadingOverlayContent> loading_overlay_content(const App& app) {
  if (app.load_job) {
    const LoadTags& tags = app.load_job->tags;
    std::uint64_t done = 0, total = 0;
    std::uint8_t stage = 0;
    // Without a progress object the zeros stand, which gives the scanning text of stage 0.
    if (tags.progress) {
      done = tags.progress->done.load();
      total = tags.progress->total.load();
      stage = static_cast<std::uint8_t>(tags.progress->stage.load());
    }
    LoadingOverlayContent c =
        load_progress_detail(done, total, stage, elapsed_s(app, app.load_job->started_at));
    if (tags.project) {
      std::string name = file_name_text(tags.project->project_path);
      // The label is a usable fallback because start_load_job replaces an empty one.
      if (name.empty()) name = tags.label;
      c.title = fmt::format("正在打开工程：{}", name);
    } else {
      c.title = fmt::format("正在加载 Gerber：{}", tags.label);
    }
    return c;
  }
  if (app.pads_job) {
    return LoadingOverlayContent{"正在后台执行自动开孔",
                                 fmt::format("多核并行提取焊盘与智能过滤中… ({:.1f}s)",
                                             elapsed_s(app, app.pads_job->started_at)),
                                 false, 0.f};
  }
  if (app.layer_source_job) {
    const LayerSourceTags& tags = app.layer_source_job->tags;
    // Any other side code gets a neutral word; apply_layer_source replaces no pads for such a
    // code.
    const char* side = tags.side_code == 0 ? "顶层" : tags.side_code == 1 ? "底层" : "指定面";
    return LoadingOverlayContent{fmt::format("正在提取{}开孔来源：{}", side, tags.label),
                                 fmt::format("后台识别焊盘轮廓与尺寸中… ({:.1f}s)",
                                             elapsed_s(app, app.layer_source_job->started_at)),
                                 false, 0.f};
  }
  if (app.export_job) {
    return LoadingOverlayContent{"正在后台导出生产文件",
                                 fmt::format("正在生成 DXF / Gerber / CSV / 确认报告… ({:.1f}s)",
                                             elapsed_s(app, app.export_job->started_at)),
                                 false, 0.f};
  }
  if (!app.pending_reference_jobs.empty()) {
    // The front job alone decides: while it is under 80 ms the overlay stays away, even if more
    // jobs wait behind it.
    const PendingReferenceJob& job = app.pending_reference_jobs.front();
    if (whole_ms(app_now(app) - job.started_at) >= 80) {
      return LoadingOverlayContent{
          job.label,
          fmt::format("后台几何对齐与逐焊盘比对中… ({:.1f}s)", elapsed_s(app, job.started_at)),
          false, 0.f};
    }
  }
  return std::nullopt;
}

std::vector<std::string> background_job_lines(const App& app) {
  std::vector<std::string> lines;
  if (app.recompute_job) {
    // The time is read once, so the threshold test and the printed seconds agree.
    const double e = app_now(app) - app.recompute_job->started_at;
    if (whole_ms(e) >= 60) {
      lines.push_back(fmt::format("重算开孔与 DFM ({:.1f}s)", static_cast<float>(e)));
    }
  }
  if (app.scene3d_job) {
    const double e = app_now(app) - app.scene3d_job->started_at;
    if (!app.scene_3d_fingerprint || whole_ms(e) >= 60) {
      lines.push_back(fmt::format("构建 3D 模型 ({:.1f}s)", static_cast<float>(e)));
    }
  }
  return lines;
}

bool drop_shift_held(const App& app, const FrameInput& input) {
  return app.drag_shift_latch || input.modifiers.shift;
}

DropOverlayTexts drop_overlay_texts(const std::optional<std::filesystem::path>& first_path,
                                    bool shift_held, bool board_loaded) {
  if (!first_path) {
    return {U'\uE256', "松开以打开 Gerber 资料", "支持文件夹 · ZIP 压缩包 · .ovproj 工程文件"};
  }
  // With the error_code overload a path that cannot be examined does not throw; it falls through
  // to the tests on its extension.
  std::error_code ec;
  const auto st = std::filesystem::status(*first_path, ec);
  // Tested before the extension, so a folder named "board.zip" is still announced as a folder.
  if (!ec && std::filesystem::is_directory(st)) {
    return {U'\uE256', "松开以打开 Gerber 文件夹",
            "将自动多核并行解析全部线路 / 阻焊 / 锡膏 / 钻孔图层"};
  }
  const auto ext = drop_extension(*first_path);
  if (ext && (*ext == "ovproj" || *ext == "kvcm")) {
    return {U'\uE248', "松开以打开 Orvanta 工程", "将恢复工程工艺参数、开孔规则与人工编辑记录"};
  }
  if (ext && *ext == "zip") {
    return {U'\uE958', "松开以打开 Gerber ZIP 压缩包", "将自动解压并识别压缩包内的 PCB 生产资料"};
  }
  // Project and ZIP files have returned by now, so Shift does not turn them into a reference
  // layer. This is the one result that sets the reference flag.
  if (shift_held && board_loaded) {
    return {U'\uE466', "松开以导入为「参考对比层」", "将叠加并自动对齐逐焊盘比对差异", true};
  }
  if (!board_loaded) {
    return {U'\uE256', "松开以打开所在 Gerber 文件夹",
            "支持 RS-274X / X2 · Excellon 钻孔 · ZIP · .ovproj 工程"};
  }
  return {U'\uE914', "松开以打开该文件所在 Gerber 文件夹",
          "提示：按住 Shift 拖入单个 Gerber 可直接作为参考对比层叠加"};
}

DropOverlayColours drop_overlay_colours(bool dark, float t, bool reference,
                                        std::optional<Rgb> compare_ref, Rgba8 theme_accent) {
  DropOverlayColours c;
  if (dark) {
    // Black stays 0 when premultiplied, so the alpha alone follows t.
    c.scrim = {0, 0, 0, channel_truncated(168.0 * t)};
  } else {
    const std::uint8_t a = channel_truncated(186.0 * t);
    // The colours are scaled by the alpha actually stored, after truncation, so none exceeds it.
    // At t = 1 the alpha is 186 and 245 becomes 245 × 186 / 255, rounded to 179.
    const double k = a / 255.0;
    c.scrim = {channel(245 * k), channel(246 * k), channel(248 * k), a};
  }
  Rgba8 accent = theme_accent;
  if (reference) {
    const Rgb base = compare_ref.value_or(Rgb{255, 217, 56});
    accent = {base[0], base[1], base[2], 255};
    if (!dark) {
      // On a light theme the reference colour is darkened by channel: the default 255, 217, 56
      // becomes 188, 147, 28.
      accent[0] = channel_truncated(base[0] * 0.74);
      accent[1] = channel_truncated(base[1] * 0.68);
      accent[2] = channel_truncated(base[2] * 0.5);
    }
  }
  // The factor scales all four channels, alpha included, so an opaque accent comes out
  // premultiplied. At t = 1 its alpha is 242 for a reference and 217 otherwise.
  const double k1 = t * (reference ? 0.95 : 0.85);
  for (int i = 0; i < 4; ++i) {
    c.accent[i] = channel(accent[i] * k1);
    c.accent_t[i] = channel(accent[i] * static_cast<double>(t));
  }
  return c;
}

// Eases out with a cubic, so most of the growth comes early: t = 0.5 gives e = 0.875 and a scale
// of 0.995. Values outside 0..1 are clamped.
float drop_overlay_scale(float t) {
  const float c = std::clamp(t, 0.0f, 1.0f);
  const float e = 1.0f - (1.0f - c) * (1.0f - c) * (1.0f - c);
  return (1.0f - e) * 0.96f + e;
}

}  // namespace kv
