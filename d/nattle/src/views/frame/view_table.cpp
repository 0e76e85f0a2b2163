#include "views/frame/view_table.h"

#include "views/page/page_views.h"

namespace nattle::views {

ViewTable editor_view_table() {
  // Views register here as they land; an empty entry draws nothing.
  ViewTable table;
  add_page_views(table);
  return table;
}

}  // namespace nattle::views
