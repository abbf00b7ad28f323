/*
 * Builds the chrome's labels and tooltips from plain values, without shared state. Short labels
 * drop a name that is not valid UTF-8 and come back empty, while tooltips decode the whole path
 * with replacements, so a path can still be read there when its label is blank.
 */
#include "ui/chrome/chrome_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/text.h"

namespace kv::ui {

namespace {

constexpr std::string_view kFigureSpace = "\u2007";

}  // namespace

float frames_per_second(float frame_interval_ms) {
  // Written as a negated comparison so that NaN gives 0 as well.
  if (!(frame_interval_ms > 0.1f)) return 0.0f;
  return std::min(1000.0f / frame_interval_ms, 999.0f);
}

// An interval of 16.7 ms gives 59.9, formatted as " 60", and its leading space becomes a figure
// space. The cap at 999 keeps the number within three places.
std::string fps_label(float frame_interval_ms) {
  const std::string number = fmt::format("{:>3.0f}", frames_per_second(frame_interval_ms));
  std::string out;
  for (const char c : number) {
    if (c == ' ') {
      out += kFigureSpace;
    } else {
      out += c;
    }
  }
  return out + "fps";
}

std::string fps_tooltip(std::string_view gpu_name, float frame_cpu_ms, float ui_ms,
                        float frame_interval_ms, float viewport_ms) {
  return fmt::format(
      "显卡: {}\n整帧耗时: {:.1f} ms (UI {:.1f} ms)\n帧间隔: {:.1f} ms · 视口: {:.2f} ms", gpu_name,
      frame_cpu_ms, ui_ms, frame_interval_ms, viewport_ms);
}

std::string file_name_text(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return {};
  return name;
}

std::string document_name(const std::optional<std::filesystem::path>& project_path,
                          const std::filesystem::path& source_path) {
  // Only a project path without a last component falls through to the source.
  if (project_path && !project_path->filename().empty()) return file_name_text(*project_path);
  return file_name_text(source_path);
}

std::string document_label(std::string_view name, std::size_t top_pads, std::size_t bottom_pads) {
  return fmt::format("{} · 顶 {} / 底 {}", name, top_pads, bottom_pads);
}

std::string document_tooltip(const std::filesystem::path& source_path, double load_ms, bool dirty) {
  const std::string source = decode_utf8_lossy(source_path.string());
  if (dirty) {
    return fmt::format("{}\n加载耗时: {:.0f} ms\n当前工程有未保存的修改（Ctrl+S 保存）", source,
                       load_ms);
  }
  return fmt::format("{}\n加载耗时: {:.0f} ms", source, load_ms);
}

std::string recent_label(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // The whole path contains the name, so an invalid name leaves no valid text to fall back on.
  if (!name.empty()) return is_valid_utf8(name) ? name : std::string();
  const std::string whole = path.string();
  return is_valid_utf8(whole) ? whole : std::string();
}

// Judges by the name alone: "a.ZIP" and "a.b.zip" count, ".zip" and "a." do not, and a folder
// named "a.zip" would count too.
bool recent_is_zip(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext.size() != 3) return false;
  // Folds ASCII letters only, so the result does not depend on the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'z' && lower(ext[1]) == 'i' && lower(ext[2]) == 'p';
}

// The view points at a string literal and stays valid for the whole run.
std::string_view recent_icon(const std::filesystem::path& path) {
  return recent_is_zip(path) ? "\uE958" : "\uE24A";
}

std::string recent_hover_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.string());
}

std::string theme_toggle_tooltip(bool light_on_screen) {
  return light_on_screen ? "切换暗色主题 (深色)" : "切换亮色主题 (浅色)";
}

std::string about_version_line(std::string_view version) {
  return fmt::format("版本 V{}  ·  Gerber 看图与 SMT 钢网智能开孔系统", version);
}

std::string about_feature_text() {
  return "• 极速 2D/3D Gerber 看图 · 线框透视 · 镜像旋转 · 四合测量\n"
         "• D 码表 & 钻孔表一键定位 · 多层参考 XOR 像素级差异比对\n"
         "• SMT 激光钢网开孔 · 20 种模板 · 规则经验库 · 生产包导出";
}

}  // namespace kv::ui
