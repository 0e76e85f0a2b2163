/*
 * Copies one parameter row into the host's info structure; the id is passed separately, and the
 * three texts are converted to the host's fixed-size strings.
 */
#include "vst3/abi/parameter_table.h"

#include "vst3/abi/text.h"

namespace vst3::abi {

void fill_parameter_info(const ParameterRow& row, ParamID id, ParameterInfo& info) {
  info.id = id;
  copy_to_string128(row.title, info.title);
  copy_to_string128(row.short_title, info.shortTitle);
  copy_to_string128(row.units, info.units);
  info.stepCount = row.steps;
  info.defaultNormalizedValue = row.default_normalized;
  info.unitId = row.unit;
  info.flags = row.flags;
}

}  // namespace vst3::abi
