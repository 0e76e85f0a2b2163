#include "views/frame/view_table.h"

#include "views/controls/stage_entries.h"
#include "views/frame/report_view.h"
#include "views/frame/scene_bar.h"
#include "views/page/page_views.h"

namespace nattle::views {

ViewTable editor_view_table() {
  // Views register here as they land; an empty entry draws nothing.
  ViewTable table;
  add_page_views(table);
  table.meters = show_meters_entry;
  table.controls = show_stage_entry;
  table.report = show_report_entry;
  table.scene_bar = show_scene_bar;
  return table;
}

}  // namespace nattle::views
