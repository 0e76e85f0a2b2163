#include "views/frame/view_table.h"

#include "views/controls/stage_entries.h"

namespace nattle::views {

ViewTable editor_view_table() {
  // Views register here as they land; an empty entry draws nothing.
  ViewTable views;
  views.meters = show_meters_entry;
  views.controls = show_stage_entry;
  return views;
}

}  // namespace nattle::views
