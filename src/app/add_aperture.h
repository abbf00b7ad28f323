#pragma once
// The add-custom-aperture dialog's result: a new pad of the chosen shape, size and side,
// opened as a manual aperture, all in one undo step that also restores the pad lists.
#include <functional>

#include "app/app_types.h"
#include "app/frame_input.h"
#include "core/pads/pad_record.h"

namespace kv {

struct App;

// Smallest side of a custom opening, mm; smaller (or negative) sizes are raised to it.
inline constexpr double kMinCustomApertureSize = 0.05;

// The pad the dialog's values describe, with id 0 and side unset: width and height at least
// 0.05 mm (a circle's height is its width); the outline a circle, an obround, a rounded
// rectangle of 24 points (radius limited to 0.01 .. 0.45 × the smaller side), or an axis-aligned
// rectangle for every other shape; area and perimeter of that ring; source Composite; one
// object.
PadRecord custom_aperture_pad(const AddApertureDialog& values);

// Adds the opening to the loaded board (nothing without one): the pad gets one more than the
// side's largest id, its ring becomes its confirmed manual opening, its side is shown and it
// alone is selected, the inspector shows the pad tab, and a recompute runs. Values that are
// not finite numbers add nothing and say so. "已新增自定义开孔 #{} ({:.3}×{:.3} mm · Ctrl+Z
// 可撤销)".
void add_custom_aperture(App& app, const AddApertureDialog& values);

// What the dialog's body reports for one frame.
struct AddApertureAnswer {
  bool confirm = false;
  bool cancel = false;
};
// The body: shows the dialog ("kv_add_aperture_modal") on a copy of the values and edits it.
using AddApertureBody = std::function<AddApertureAnswer(AddApertureDialog& values)>;

// One frame of the open dialog (nothing while it is closed): Escape closes it unshown; Enter
// (any modifiers) while no widget has the keyboard starts the confirm request; the body is
// shown; then cancel closes, confirm closes and adds, and otherwise the edited copy is kept.
void host_add_aperture_dialog(App& app, const FrameInput& input, const AddApertureBody& body);

}  // namespace kv
