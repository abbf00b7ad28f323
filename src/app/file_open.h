#pragma once
// Opening a path: a Gerber folder or archive, or a project file. Neither parses fabrication
// data on the GUI thread: they check the path (and read a project file) and start the load.
#include <filesystem>

namespace kv {

struct App;

// A path whose file-system entry cannot be read is reported ("路径不存在（可能已被移动或删除）：
// {}", also kept as the load message) and nothing else changes; otherwise it is loaded.
void open_path(App& app, const std::filesystem::path& path);

// Reads the project file and loads its folder, carrying its parameters and edits until the
// board arrives; a file that cannot be read or parsed reports "打开工程失败: {}" and the board
// loaded now stays.
void open_project(App& app, const std::filesystem::path& path);

// Whether a start path names a project file: the text after its name's last dot is "ovproj"
// or "kvcm" in any letter case.
bool has_project_extension(const std::filesystem::path& path);

}  // namespace kv
