#pragma once
// The project file: which fabrication data a piece of work was made from, its process
// parameters, every manual aperture decision and what else decides the openings
// (project_openings.h).
#include <filesystem>
#include <string>
#include <string_view>

#include "model/manual_edits.h"
#include "model/stencil.h"
#include "platform/expected.h"
#include "store/json_read.h"
#include "store/json_write.h"
#include "store/project_openings.h"

namespace kv {

struct StencilProject {
  std::string gerberFolder;  // the folder or ZIP archive the board was loaded from
  StencilSpec spec;
  ManualEditSnapshot edits;
  ProjectOpenings openings;  // absent parts: a file written before projects kept them
  friend bool operator==(const StencilProject&, const StencilProject&) = default;
};

inline constexpr std::string_view kProjectExtension = ".ovproj";
inline constexpr std::string_view kLegacyProjectExtension = ".kvcm";
// Whether the path names a project file by its extension (either one, any letter case).
bool is_project_file_path(const std::filesystem::path& p);

// Reads a project file (the extension is not looked at) of at most kProjectMaxBytes; only a
// regular file (or a link to one) is read. Errors: the system's text of a failed read, the
// refusal of a file that is not regular or too large, or the reader's message with
// " at line {} column {}". Temporary files of killed saves of this project are removed.
kv::expected<StencilProject, std::string> load_project_json(const std::filesystem::path& path);
// Writes the project, replacing the file atomically; folders are not created. A number that
// is not finite refuses the save (the file could not be opened again).
kv::expected<void, std::string> save_project_json(const StencilProject& project,
                                                  const std::filesystem::path& path);

// The document text and its reading, without the file.
kv::expected<std::string, std::string> project_to_json(const StencilProject& project);
kv::expected<StencilProject, std::string> project_from_json(std::string_view text);

// The snapshot's JSON form (pad ids as decimal keys, written in ascending order).
void write_manual_edits(JsonWriter& w, const ManualEditSnapshot& s);
bool read_manual_edits(JsonReader& r, JsonRef n, ManualEditSnapshot& out);

}  // namespace kv
