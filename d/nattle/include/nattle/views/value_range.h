#pragma once
// The closed f32 range every continuous control of the editor edits: clamping, the
// 0..1 position and nudging by a normalised step. The given ends come back as given,
// so that the ends are hit exactly.
//
// [any thread] (pure)

#include <optional>

namespace nattle::views {

class ValueRange {
 public:
  // A range for min <= max, both finite and a finite span; else none (a control
  // without a range ignores input and draws at the middle).
  static std::optional<ValueRange> make(float min, float max);

  // x in [min, max]: +inf the maximum, -inf the minimum, NaN 0 clamped into the range.
  double clamp(float x) const;
  // The position of clamp(x) in 0..1; 0 when the span is 0.
  double normalize(float x) const;
  // The value at a position: 0 or less the minimum, 1 or more the maximum; none for a
  // non-finite position.
  std::optional<float> from_normalized(double position) const;
  // current + step x span, limited to the range; none for a zero or non-finite step
  // or a zero span.
  std::optional<float> nudge(float current, double step) const;

  float min() const { return given_min_; }
  float max() const { return given_max_; }
  double span() const { return span_; }

 private:
  ValueRange(float min, float max);
  // An f32 inside the range, the given end when rounding left it.
  float limit(double x) const;

  double min_ = 0.0;
  double max_ = 0.0;
  double span_ = 0.0;
  float given_min_ = 0.0f;
  float given_max_ = 0.0f;
};

}  // namespace nattle::views
