#pragma once
// The batch edit of the selected openings: one edit runs over every selected pad of the acting
// side (current_side.h: bottom when `current_side` is 1, top otherwise), its outcomes go into
// that side's override map and confirmed set, and the whole batch is one undo step followed by
// a recompute that does not refit the view. The inspector's pad tools, the review fixes, the
// canvas menu, the arrow-key nudge and the stored-outline results all go through here; the
// edits themselves are in aperture_edits.h.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/geometry/geometry.h"
#include "model/stencil.h"

namespace kv {

struct App;

// What an edit yields for one selected pad.
struct EditOutcome {
  enum class Kind : std::uint8_t {
    Skip,   // no opening of this pad on the acting side: nothing happens
    Clear,  // back to the automatic opening: override and confirmation removed
    Set,    // a manual opening (empty: none); replaces any override, confirms the pad
  };
  Kind kind = Kind::Skip;
  PolygonSet outline;  // Set only

  static EditOutcome skip() { return {}; }
  static EditOutcome clear() { return {Kind::Clear, {}}; }
  static EditOutcome set(PolygonSet outline) { return {Kind::Set, std::move(outline)}; }
  friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

// An edit: from the found opening (with its pad) to the outcome. It captures its parameters and
// changes nothing else: a large batch calls it from several threads at once.
using ApertureEdit = std::function<EditOutcome(const StencilAperture&)>;

// The outline an edit starts from: the opening's outline when it holds a ring, else the pad's
// outer ring alone (its holes are not part of it).
PolygonSet working_outline(const StencilAperture& aperture);

// One selected pad and what the edit yields for it.
struct SelectionEdit {
  std::uint32_t pad_id = 0;
  EditOutcome outcome;
};

// The outcomes of `edit` for every selected id, in the selection's order, without changing
// anything: an id is looked up as the first opening of the acting side with that pad id, and
// an id without one is a skip. Large selections run the edits in parallel (same result).
std::vector<SelectionEdit> collect_selection_edits(const App& app, const ApertureEdit& edit);

// Whether storing the outcomes would change the acting side's edits at all.
bool selection_edits_change_anything(const App& app, const std::vector<SelectionEdit>& edits);

// Stores collected outcomes: one undo step (marks the project dirty, empties redo), the
// outcomes in order into the acting side's override map and confirmed set, then a recompute
// without refitting. Does this even when every outcome is a skip.
void store_selection_edits(App& app, std::vector<SelectionEdit> edits);

// collect_selection_edits then store_selection_edits. An empty selection does nothing at all:
// no undo step, `dirty` untouched, no recompute. Reports nothing; the callers set the status.
void apply_edit_to_selection(App& app, const ApertureEdit& edit);

}  // namespace kv
