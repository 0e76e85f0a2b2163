/*
 * Builds the table of parameter descriptors, with name, range, default, section and unit, at
 * compile time. describe_param maps an id to its row, row fills in the derived logarithmic fields,
 * and kParamRows stores the results so that the id is the index. Patches and blending look rows up
 * by that index, so a row cannot move without its id changing everywhere.
 */
#include "fx/mixbus/param_table.h"

#include <array>
#include <cmath>

#include "base/invariant.h"

namespace fx::mixbus {

namespace {

// A logarithmic range must start above 0, since max / min and its logarithm are taken. A
// logarithmic range of 40 to 250 would store a ratio of 6.25 and a log_span of about 1.83.
constexpr ParamInfo row(std::string_view name, MixSection section, ParamUnit unit, float min,
                        float max, float default_value) {
  ParamInfo info{name, min, max, default_value, section, unit};
  if (info.is_logarithmic()) {
    info.log_span = std::log(max / min);
    info.ratio = max / min;
  }
  return info;
}

}  // namespace

// Every descriptor, in one place; read through the table below.
static constexpr ParamInfo describe_param(unsigned id) noexcept {
  using S = MixSection;
  using U = ParamUnit;
  // Ids 0 to 31 are values and 32 to 38 switches, the order in which a Patch splits them; 39 lies
  // outside the patch, whose ids end at 38.
  switch (id) {
    case 0:
      return row("Amount", S::Global, U::Percent, 0, 150, 100);
    case 1:
      return row("Input", S::Global, U::Db, -24, 24, 0);
    case 2:
      return row("Low cut", S::Tone, U::Hz, 0, 100, 0);
    case 3:
      return row("Bass frequency", S::Tone, U::Hz, 40, 250, 95);
    case 4:
      return row("Bass", S::Tone, U::Db, -8, 8, 0);
    case 5:
      return row("Body frequency", S::Tone, U::Hz, 120, 1400, 340);
    case 6:
      return row("Body", S::Tone, U::Db, -8, 8, 0);
    case 7:
      return row("Presence frequency", S::Tone, U::Hz, 900, 7500, 2800);
    case 8:
      return row("Presence", S::Tone, U::Db, -8, 8, 0);
    case 9:
      return row("Air", S::Tone, U::Db, -8, 8, 0);
    case 10:
      return row("Bass control", S::Contour, U::Percent, 0, 100, 0);
    case 11:
      return row("Low-mid control", S::Contour, U::Percent, 0, 100, 0);
    case 12:
      return row("Harshness control", S::Contour, U::Percent, 0, 100, 0);
    case 13:
      return row("Threshold", S::Dynamics, U::Db, -48, 0, -18);
    case 14:
      return row("Ratio", S::Dynamics, U::Ratio, 1, 10, 2);
    case 15:
      return row("Attack", S::Dynamics, U::Ms, 0.2f, 100, 25);
    case 16:
      return row("Release", S::Dynamics, U::Ms, 20, 1200, 180);
    case 17:
      return row("Sidechain low cut", S::Dynamics, U::Hz, 20, 350, 85);
    case 18:
      return row("Compression mix", S::Dynamics, U::Percent, 0, 100, 0);
    case 19:
      return row("Transients", S::Dynamics, U::Percent, -100, 100, 0);
    case 20:
      return row("Drive", S::Colour, U::Db, 0, 24, 6);
    case 21:
      return row("Asymmetry", S::Colour, U::Percent, 0, 100, 20);
    case 22:
      return row("Saturation mix", S::Colour, U::Percent, 0, 100, 0);
    case 23:
      return row("Width", S::Image, U::Percent, 0, 200, 100);
    case 24:
      return row("Mono bass", S::Image, U::Hz, 0, 350, 0);
    case 25:
      return row("Balance", S::Image, U::Percent, -100, 100, 0);
    case 26:
      return row("Side air", S::Image, U::Db, -8, 8, 0);
    case 27:
      return row("Gain", S::Limit, U::Db, -12, 18, 0);
    case 28:
      return row("Ceiling", S::Limit, U::Db, -12, 0, -1);
    case 29:
      return row("Limiter release", S::Limit, U::Ms, 8, 800, 100);
    case 30:
      return row("Hold", S::Limit, U::Ms, 0, 100, 3);
    case 31:
      return row("Stereo link", S::Limit, U::Percent, 0, 100, 100);
    case 32:
      return row("Tone enabled", S::Tone, U::Switch, 0, 1, 1);
    case 33:
      return row("Contour enabled", S::Contour, U::Switch, 0, 1, 1);
    case 34:
      return row("Dynamics enabled", S::Dynamics, U::Switch, 0, 1, 1);
    case 35:
      return row("Colour enabled", S::Colour, U::Switch, 0, 1, 1);
    case 36:
      return row("Stereo enabled", S::Image, U::Switch, 0, 1, 1);
    case 37:
      return row("Limiter enabled", S::Limit, U::Switch, 0, 1, 1);
    case 38:
      return row("Bypass", S::Global, U::Switch, 0, 1, 0);
    case 39:
      return row("A/B blend", S::Global, U::Percent, 0, 100, 0);
    // An id without a case gives an empty descriptor, not an error, so a larger kParamCount needs
    // a new case as well.
    default:
      return {};
  }
}

namespace detail {
// constinit makes the build fail if a row cannot be computed at compile time. The table is
// therefore ready before dynamic initialisers run, and static objects in other files may read it
// during start-up.
constinit const std::array<ParamInfo, kParamCount> kParamRows = [] {
  std::array<ParamInfo, kParamCount> table{};
  for (unsigned id = 0; id < kParamCount; ++id) table[id] = describe_param(id);
  return table;
}();
}  // namespace detail

}  // namespace fx::mixbus
