#pragma once
// Loader pieces shared between the folder and the archive path.
#include "core/board/loader.h"

namespace kv::detail {

// `look_beside`: a chosen Gerber folder without drill files also takes the drill files of a
// neighbouring "drill" folder. Off for archives, whose folder lives in the temporary directory.
kv::expected<Board, IoError> load_folder(const std::filesystem::path& folder,
                                         const std::shared_ptr<LoadProgress>& progress,
                                         bool extract_pads, bool look_beside,
                                         const LoadLimits& limits);

// The failure of a load that ran out of memory.
IoError out_of_memory_error();

}  // namespace kv::detail
