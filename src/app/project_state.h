#pragma once
// The App's work as a project record, and a loaded project applied to the App.
#include <string>
#include <vector>

#include "app/job_messages.h"
#include "store/project.h"

namespace kv {

struct App;

// The project of the loaded board (requires one): its source path, parameters and edits, the
// rules, pad sources and filters, step regions, glue settings, merged boards, and the
// signature of every pad an edit or a step region names.
StencilProject project_of_app(const App& app);

// The signatures of the pads the side's edits and step regions name (ids the side's pad
// list does not hold have none).
PadSignatureMap edited_pad_signatures(const App& app, LayerSide side);

// Applies a project whose board has just been installed (its pads in place): the file,
// parameters and edits, and each stored part — rules, pad filters, step regions, glue
// settings, merged boards; edits and step-region pads follow their pads by signature.
// Records where each side's pads came from. Returns the warnings for the user (dropped
// edits, stored pad sources not on the board); empty when everything found its place.
std::vector<std::string> apply_project_load(App& app, ProjectLoad project);

}  // namespace kv
