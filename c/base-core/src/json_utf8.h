#pragma once
// The JSON reader and writer use the base library's strict UTF-8 helpers.

#include "base/utf8.h"

namespace base::json::detail {

using base::append_utf8;
using base::is_valid_utf8;
using base::utf8_sequence_length;

}  // namespace base::json::detail
