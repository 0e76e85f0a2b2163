#include "views/frame/view_table.h"

#include "views/controls/stage_entries.h"
#include "views/page/page_views.h"

namespace nattle::views {

ViewTable editor_view_table() {
  // Views register here as they land; an empty entry draws nothing.
  ViewTable table;
  add_page_views(table);
  table.meters = show_meters_entry;
  table.controls = show_stage_entry;
  return table;
}

}  // namespace nattle::views
