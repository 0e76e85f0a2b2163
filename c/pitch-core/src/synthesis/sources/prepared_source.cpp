#include "pitch/synthesis/prepared_source.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/saturate.h"
#include "synthesis/frame_reader.h"

namespace pitch {

namespace {

using synthesis::FrameReader;

constexpr std::size_t kTemplatePoints = 25;

// Tracks the pitch marks of one voiced span a0 .. b: the first mark of a run at
// the sharpest change within one period, every further one at the best-matching
// template near one (smoothed) period later.
class EpochTracker {
 public:
  EpochTracker(const FrameReader& audio, const SourcePitchCurve& curve,
               const pcm::CancelToken& cancel, std::vector<EpochRun>& runs)
      : audio_(audio), curve_(curve), cancel_(cancel), runs_(runs) {}

  std::expected<void, SynthesisError> track(std::uint64_t a0, std::uint64_t b) {
    a0_ = a0;
    b_ = b;
    epochs_.clear();
    const double rate = curve_.rate();
    std::uint64_t a = a0;
    for (std::uint64_t iteration = 0; a + 1 < b; ++iteration) {
      if (iteration % 32 == 0 && cancel_.is_cancelled()) {
        return std::unexpected(SynthesisError::cancelled());
      }
      const std::optional<float> f0 = curve_.pitch_at(a);
      if (!f0 || *f0 < 25.0f || static_cast<double>(*f0) > 0.2 * rate) {
        close_run();
        a += std::max<std::uint64_t>(1, curve_.rate() / 500);  // 2 ms
        continue;
      }
      double period = rate / static_cast<double>(*f0);
      if (epochs_.empty()) {
        // A voiced span can open a little before the note sounds (the pitch
        // frames are centred on windows that already reach the onset). A first
        // mark put in that silence, or on the first faint samples of the
        // rise, is not on a glottal pulse, and the whole run keeps that phase:
        // its grains then cut through pulses and dull the resynthesised note.
        // Wait until one period holds at least a quarter of the level of the
        // two periods after it.
        if (!established(a, period)) {
          a += std::max<std::uint64_t>(1, curve_.rate() / 500);  // 2 ms
          continue;
        }
        a = first_epoch(a, period);
        epochs_.push_back(a);
        continue;
      }
      const std::size_t n = epochs_.size();
      if (n >= 2) period = 0.8 * period + 0.2 * static_cast<double>(a - epochs_[n - 2]);
      if (const auto next = next_epoch(a, period)) {
        epochs_.push_back(*next);
        a = *next;
        continue;
      }
      close_run();
      a = base::saturating_add(
          a, std::max<std::uint64_t>(1, base::saturating_round<std::uint64_t>(period)));
    }
    close_run();
    return {};
  }

 private:
  float m(std::uint64_t x) const noexcept { return audio_.mono(x); }

  // Whether the period from a carries sound: its peak is above 0 and at least
  // a quarter of the peak over the two periods that follow (within the span).
  bool established(std::uint64_t a, double period) const noexcept {
    const std::uint64_t p =
        std::max<std::uint64_t>(1, base::saturating_round<std::uint64_t>(period));
    const std::uint64_t here_end = std::min(b_, base::saturating_add(a, p));
    const std::uint64_t ahead_end = std::min(b_, base::saturating_add(here_end, 2 * p));
    float here = 0.0f, ahead = 0.0f;
    for (std::uint64_t j = a; j < here_end; ++j) here = std::max(here, std::fabs(m(j)));
    for (std::uint64_t j = here_end; j < ahead_end; ++j) ahead = std::max(ahead, std::fabs(m(j)));
    return here > 0.0f && here >= 0.25f * ahead;
  }

  // The frame within one period from a where the signal changes most over
  // +-4 % of a period (the earliest on ties).
  std::uint64_t first_epoch(std::uint64_t a, double period) const noexcept {
    const std::uint64_t end =
        std::min(b_ - 1, base::saturating_add(a, base::saturating_round<std::uint64_t>(period)));
    const std::uint64_t h =
        std::max<std::uint64_t>(1, base::saturating_round<std::uint64_t>(0.04 * period));
    std::uint64_t best = a;
    float best_score = -1.0f;
    for (std::uint64_t j = a; j <= end; ++j) {
      const float score = std::fabs(m(std::min(b_ - 1, base::saturating_add(j, h))) -
                                    m(std::max(a0_, base::saturating_sub(j, h))));
      if (score > best_score) {
        best_score = score;
        best = j;
      }
    }
    return best;
  }

  // The 25-point template around x, mean removed; returns its energy.
  double take_template(std::uint64_t x, std::array<double, kTemplatePoints>& t) const noexcept {
    double sum = 0.0;
    for (std::size_t k = 0; k < kTemplatePoints; ++k) {
      const std::int64_t o = offsets_[k];
      std::uint64_t at = o < 0 ? base::saturating_sub(x, static_cast<std::uint64_t>(-o))
                               : base::saturating_add(x, static_cast<std::uint64_t>(o));
      at = std::clamp(at, a0_, b_ - 1);
      t[k] = m(at);
      sum += t[k];
    }
    const double mean = sum / static_cast<double>(kTemplatePoints);
    double energy = 0.0;
    for (double& v : t) {
      v -= mean;
      energy += v * v;
    }
    return energy;
  }

  // The next epoch after a, or nothing when none is found within +-23 % of the
  // expected position with a normalised correlation of at least 0.68.
  std::optional<std::uint64_t> next_epoch(std::uint64_t a, double period) {
    const double expected = static_cast<double>(a) + period;
    const std::uint64_t lo = base::saturating_ceil<std::uint64_t>(expected - 0.23 * period);
    const std::uint64_t hi =
        std::min(base::saturating_floor<std::uint64_t>(expected + 0.23 * period), b_ - 1);
    if (lo > hi) return std::nullopt;
    for (std::size_t k = 0; k < kTemplatePoints; ++k) {
      offsets_[k] = base::saturating_round<std::int64_t>(0.86 * period *
                                                         (static_cast<double>(k) / 24.0 - 0.5));
    }
    const double reference_energy = take_template(a, reference_);
    if (reference_energy < 1e-11) return std::nullopt;

    std::optional<std::uint64_t> best;
    double best_score = 0.0, best_ncc = 0.0;
    const auto consider = [&](std::uint64_t c) {
      const double energy = take_template(c, candidate_);
      const double ratio = energy / reference_energy;
      if (!(ratio >= 0.12 && ratio <= 8.0)) return;
      double dot = 0.0;
      for (std::size_t k = 0; k < kTemplatePoints; ++k) dot += reference_[k] * candidate_[k];
      const double ncc = dot / std::sqrt(reference_energy * energy);
      const double score = ncc - 0.13 * std::fabs(static_cast<double>(c) - expected) / period;
      if (!best || score > best_score) {
        best = c;
        best_score = score;
        best_ncc = ncc;
      }
    };
    const std::uint64_t width = hi - lo;
    const std::uint64_t step = std::max<std::uint64_t>(1, width / 18);
    for (std::uint64_t c = lo; c <= hi; c += step) {
      consider(c);
      if (hi - c < step) break;
    }
    if (best && width > 35) {
      const std::uint64_t from = std::max(lo, base::saturating_sub(*best, step));
      const std::uint64_t to = std::min(hi, base::saturating_add(*best, step));
      for (std::uint64_t c = from; c <= to; ++c) consider(c);
    }
    if (!best || !(best_ncc >= 0.68)) return std::nullopt;
    return best;
  }

  void close_run() {
    if (epochs_.size() >= 4) {
      EpochRun run;
      run.first = epochs_.front();
      run.last = epochs_.back();
      run.span_start = a0_;
      run.span_end = b_;
      for (std::size_t i = 1; i < epochs_.size(); ++i) {
        run.max_interval = std::max(run.max_interval, epochs_[i] - epochs_[i - 1]);
      }
      run.epochs = epochs_;
      runs_.push_back(std::move(run));
    }
    epochs_.clear();
  }

  const FrameReader& audio_;
  const SourcePitchCurve& curve_;
  const pcm::CancelToken& cancel_;
  std::vector<EpochRun>& runs_;
  std::uint64_t a0_ = 0, b_ = 0;
  std::vector<std::uint64_t> epochs_;  // the open run
  std::array<std::int64_t, kTemplatePoints> offsets_{};
  std::array<double, kTemplatePoints> reference_{}, candidate_{};
};

}  // namespace

std::expected<PreparedSource, SynthesisError> PreparedSource::prepare(
    std::shared_ptr<const pcm::AudioBuffer> audio, std::shared_ptr<const SourcePitchCurve> curve,
    const pcm::CancelToken& cancel) {
  return prepare_shared(std::move(audio), std::move(curve), std::nullopt, cancel);
}

std::expected<PreparedSource, SynthesisError> PreparedSource::prepare(
    std::shared_ptr<const pcm::AudioBuffer> audio, std::shared_ptr<const SourcePitchCurve> curve,
    FrameSpan region, const pcm::CancelToken& cancel) {
  return prepare_shared(std::move(audio), std::move(curve), region, cancel);
}

std::expected<PreparedSource, SynthesisError> PreparedSource::prepare_borrowed(
    const pcm::AudioBuffer& audio, const SourcePitchCurve& curve, std::optional<FrameSpan> region,
    const pcm::CancelToken& cancel) {
  // Handles that own nothing: the caller keeps both alive for the render.
  return prepare_shared(std::shared_ptr<const pcm::AudioBuffer>(std::shared_ptr<void>(), &audio),
                        std::shared_ptr<const SourcePitchCurve>(std::shared_ptr<void>(), &curve),
                        region, cancel);
}

std::expected<PreparedSource, SynthesisError> PreparedSource::prepare_shared(
    std::shared_ptr<const pcm::AudioBuffer> audio, std::shared_ptr<const SourcePitchCurve> curve,
    std::optional<FrameSpan> region, const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
  if (!audio || !curve || audio->sample_rate < 8000 || audio->sample_rate > 192000) {
    return std::unexpected(SynthesisError::invalid_input("sample rate must be 8000 to 192000 Hz"));
  }
  const std::uint64_t frames = audio->frames();
  if (curve->rate() != audio->sample_rate || curve->frames() != frames) {
    return std::unexpected(
        SynthesisError::invalid_input("pitch curve does not match the PCM time base"));
  }
  const FrameSpan bounds = region.value_or(FrameSpan{0, frames});
  if (bounds.second > frames) {
    return std::unexpected(
        SynthesisError::invalid_input("preparation region is outside the source"));
  }
  if (auto valid = audio->validate(); !valid) {
    return std::unexpected(SynthesisError::pcm_failed(valid.error()));
  }

  std::vector<EpochRun> runs;
  if (bounds.first < bounds.second) {
    const FrameReader reader(*audio);
    EpochTracker tracker(reader, *curve, cancel, runs);
    const auto track_span = [&](std::uint64_t a0,
                                std::uint64_t b) -> std::expected<void, SynthesisError> {
      if (a0 < bounds.second && bounds.first < b) return tracker.track(a0, b);
      return {};
    };
    std::optional<std::uint64_t> open;
    const std::vector<PitchPoint>& points = curve->points();
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i % 1024 == 0 && cancel.is_cancelled()) {
        return std::unexpected(SynthesisError::cancelled());
      }
      if (points[i].pitch) {
        if (!open) open = points[i].position;
      } else if (open) {
        if (auto done = track_span(*open, points[i].position); !done) {
          return std::unexpected(done.error());
        }
        open.reset();
      }
    }
    if (open) {
      if (auto done = track_span(*open, frames); !done) return std::unexpected(done.error());
    }
  }
  if (cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
  return PreparedSource(std::move(audio), std::move(curve), std::move(runs), bounds.first,
                        bounds.second);
}

std::expected<std::vector<FrameSpan>, SynthesisError> PreparedSource::changed_spans(
    const SourcePitchCurve& old_target, const SourcePitchCurve& new_target) const {
  const bool whole = region_start_ == 0 && region_end_ >= curve_->frames();
  if (whole) return changed_render_spans(*curve_, old_target, new_target, std::span(runs_));
  return changed_render_spans(*curve_, old_target, new_target, std::nullopt);
}

}  // namespace pitch
