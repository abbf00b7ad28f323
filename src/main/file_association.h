#pragma once
// The per-user association of project files (".ovproj") with the program, the desktop's way:
// a shared-mime-info package naming the type, a desktop entry that opens such a file with the
// running executable, and the icons of both in the hicolor theme — all in the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share). A file is written only when its bytes differ
// from what is there; when any was written, the desktop's databases are brought up to date
// (update-mime-database, update-desktop-database where installed; run without a shell).
// Runs on a thread of its own at start-up; failures are silent.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv {

inline constexpr const char* kProjectMimeType = "application/x-kelvora-project";

struct AssociationFile {
  std::filesystem::path path;  // relative to the data folder
  std::string bytes;
};

// The files for an executable at `exe`; none when its path cannot stand in a desktop entry
// (a control character in it).
std::vector<AssociationFile> association_files(const std::filesystem::path& exe);

// The quoted Exec value of a desktop entry for `exe`, with the file placeholder:
// "\"{exe}\" %f" escaped as desktop entries require.
std::string desktop_exec_value(const std::filesystem::path& exe);

// $XDG_DATA_HOME when absolute, else ~/.local/share; none without either.
std::optional<std::filesystem::path> user_data_folder();

// Writes what differs below `data_folder`; returns the files written (relative paths).
// `update_databases`: run the desktop's database tools when anything was written.
std::vector<std::filesystem::path> register_file_association(
    const std::filesystem::path& exe, const std::filesystem::path& data_folder,
    bool update_databases = true);

// The body of the start-up thread: the running executable, the user's data folder.
void register_file_association();

}  // namespace kv
