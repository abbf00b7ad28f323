#pragma once
// The multi-board merge: further boards cut into the same foil. The user picks a Gerber
// folder; a background job loads it with pad extraction and makes its openings from the rule
// library and process parameters taken when the merge started (manual edits and the
// experience library do not apply); when the result arrives it is placed one `merge_spacing`
// right of the rightmost board already on the foil, bottom edges level with the main board,
// and appended to `merge_boards`. Messages go to the status line alone. A failed load leaves
// the list as it was ("合拼板款加载失败: {}"); a new main board abandons a running merge.
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_types.h"
#include "core/geometry/geometry.h"
#include "model/stencil.h"
#include "platform/expected.h"

namespace kv {

struct App;

// What the merge job sends: the board's name, openings, outline and its own box.
struct MergeLoaded {
  std::string name;
  std::vector<StencilAperture> top_apertures;
  std::vector<StencilAperture> bottom_apertures;
  PolygonSet outline;
  BBox bbox;
};
using MergeResult = kv::expected<MergeLoaded, std::string>;

struct MergeTags {
  std::string label;  // the folder's name
};

// Asks for the folder ("选择要合拼到同一张钢网的其他型号 Gerber 文件夹") and starts the job.
// Nothing without a board, while a merge runs, or when the dialog is cancelled.
void merge_panel_boards(App& app);

// The job's body: load, name ("Board" when the folder name is not UTF-8), openings.
MergeResult merge_worker(const std::filesystem::path& folder,
                         const std::vector<ApertureRule>& rules, const StencilSpec& spec);

// Where the next merged board goes: x one gap right of the rightmost board on the foil
// (the main board's max x, or an entry's offset x + its max x), minus its own min x; y the
// main board's min y minus its own min y. A main board without a box counts as ending at 0
// (and starting at 0), so the first merged board is placed at the origin.
Point merge_offset(const App& app, const BBox& new_box);

// Places and appends a loaded board, marks the work dirty and reports it.
void apply_merge_result(App& app, MergeResult result);

}  // namespace kv
