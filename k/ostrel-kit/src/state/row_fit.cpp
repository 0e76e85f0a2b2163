#include "ostrel/state/row_fit.h"

#include <algorithm>
#include <cmath>

#include "ui/context.h"
#include "ui/memory.h"

namespace ostrel {
namespace {

// The least correction of at least `from` for which the estimate picks a denser
// layout, or `from` when none up to the whole room does.
float denser_correction(const std::function<bool(float)>& denser_at, float available, float from) {
  if (denser_at(available - from) || !denser_at(0.0f)) return from;
  float lo = from, hi = std::max(available, from);  // denser at hi, not at lo
  for (int i = 0; i < 24 && hi - lo > 0.25f; ++i) {
    const float mid = 0.5f * (lo + hi);
    (denser_at(available - mid) ? hi : lo) = mid;
  }
  return hi;
}

}  // namespace

float row_fit_room(ui::Context& ctx, ui::Id id, base::Language language, float available) {
  RowFit fit = ctx.memory().read<RowFit>(id).value_or(RowFit{});
  if (fit.language != language.byte()) {
    fit = RowFit{language.byte()};
    ctx.memory().write(id, fit);
  }
  return available - fit.correction;
}

void row_fit_measured(ui::Context& ctx, ui::Id id, float available, float overflow,
                      const RowFitEstimate& estimate) {
  if (!std::isfinite(available) || !std::isfinite(overflow)) return;
  RowFit fit = ctx.memory().read<RowFit>(id).value_or(RowFit{});
  if (overflow > 0.5f) {
    if (!estimate.denser_at) return;
    // Room given back that did not fit is taken back whole, at once.
    fit.correction =
        fit.fitted && *fit.fitted > fit.correction
            ? *fit.fitted
            : denser_correction(estimate.denser_at, available, fit.correction + overflow);
    fit.blocked_width = available;
    ctx.request_repaint();
  } else {
    fit.fitted = fit.correction;
    const float relaxed = fit.correction + overflow;
    if (overflow < -0.5f && std::abs(available - fit.blocked_width) > 0.5f && estimate.fuller_at &&
        estimate.fuller_at(available - relaxed)) {
      fit.correction = relaxed;
      ctx.request_repaint();
    }
  }
  ctx.memory().write(id, fit);
}

}  // namespace ostrel
