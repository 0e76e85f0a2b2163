#pragma once
// One host parameter as a table row: what getParameterInfo reports of it and how
// its plain value relates to the normalized one. Products with a fixed parameter
// table give ComponentBase a span of these (ids are the indices).

#include <cstdint>

#include "vst3/abi/edit_controller.h"
#include "vst3/abi/unit_info.h"

namespace vst3::abi {

struct ParameterRow {
  const char* title;
  const char* short_title;
  const char* units;
  int32 steps;  // 0: continuous
  double default_normalized;
  int32 flags = kCanAutomate;
  // plain = normalized × plain_scale (100 for a percentage).
  double plain_scale = 1.0;
  UnitID unit = 0;  // the unit (group) the host shows the parameter in; 0 is the root
};

// The row as the host reads it: id, texts as String128, steps, default, the root
// unit and the row's flags. [any thread]
void fill_parameter_info(const ParameterRow& row, ParamID id, ParameterInfo& info);

}  // namespace vst3::abi
