#include "views/frame/view_table.h"

namespace nattle::views {

ViewTable editor_view_table() {
  // Views register here as they land; an empty entry draws nothing.
  return ViewTable{};
}

}  // namespace nattle::views
