#pragma once
// The texts of the main window's chrome, as plain functions of the values they show: the
// frame-rate read-out and its tooltip, the document label of the loaded board, the labels and
// icons of the recent list, the theme toggle's tooltip and the about window's lines. Pure:
// no ImGui, no files; paths are only taken apart, never touched on disk.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::ui {

// Frames per second from the smoothed interval between frames (ms): 1000 / interval capped at
// 999, 0 for an interval of 0.1 ms or less.
float frames_per_second(float frame_interval_ms);
// "{:>3.0f}fps" (rounded) with every ASCII space of the number turned into U+2007 FIGURE SPACE, so
// that the read-out keeps its width.
std::string fps_label(float frame_interval_ms);
std::string fps_tooltip(std::string_view gpu_name, float frame_cpu_ms, float ui_ms,
                        float frame_interval_ms, float viewport_ms);

// A path's last component as text: empty when the path has none ("/", "a/") or it is not
// valid UTF-8.
std::string file_name_text(const std::filesystem::path& path);
// The document's name: the project file's name when it has one, else the board's source
// folder or archive; empty when neither gives a name.
std::string document_name(const std::optional<std::filesystem::path>& project_path,
                          const std::filesystem::path& source_path);
// "{name} · 顶 {top} / 底 {bottom}".
std::string document_label(std::string_view name, std::size_t top_pads, std::size_t bottom_pads);
// "{source}\n加载耗时: {:.0f} ms", with the unsaved-changes line while `dirty`.
std::string document_tooltip(const std::filesystem::path& source_path, double load_ms, bool dirty);

// A recent entry's label: its last component when it has one and it is valid text, else the
// whole path when that is valid text, else empty.
std::string recent_label(const std::filesystem::path& path);
// Whether a recent entry is a ZIP archive: its name's extension (after the last dot, a dot
// that is not the name's first character) is "zip" in any case.
bool recent_is_zip(const std::filesystem::path& path);
// The entry's icon: the ZIP file (U+E958) or the closed folder (U+E24A).
std::string_view recent_icon(const std::filesystem::path& path);
// The hover text: the whole path, invalid bytes replaced.
std::string recent_hover_text(const std::filesystem::path& path);

// The theme toggle's tooltip while the theme on screen is light (offers dark) or dark.
std::string theme_toggle_tooltip(bool light_on_screen);

// The about window's lines.
inline constexpr const char* kProgramVersion = "0.1.1";
std::string about_version_line(std::string_view version);
// The three feature lines joined by line feeds (twenty templates: the pad tab's count).
std::string about_feature_text();

}  // namespace kv::ui
