#pragma once
// Where the application core hands over to the reference comparison: after every installed
// recompute every reference layer is compared again with the new openings of its side. The
// comparison (regions, matching, finding navigation) belongs to the reference comparison,
// which fills this function in; until then it changes nothing.
namespace kv {

struct App;

void refresh_reference_comparisons(App& app);

}  // namespace kv
