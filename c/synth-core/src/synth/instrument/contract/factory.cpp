/*
 * Turns build errors, render causes and render faults into text, and runs an instrument builder
 * for callers that set no memory budget. The stream operators go through the same debug_text
 * overloads, so printed and returned text agree, and a fault's text nests that of its cause.
 */
#include <string>

#include "synth/instrument.h"
#include "synth/numeric.h"

namespace synth {

std::string debug_text(const InstrumentBuildError& e) {
  switch (e.kind) {
    case InstrumentBuildError::Kind::Layout:
    case InstrumentBuildError::Kind::LimitExceeded:
      return dsp::debug_text(e.resource);
    case InstrumentBuildError::Kind::UnsupportedInstrument:
      return "UnsupportedInstrument";
    case InstrumentBuildError::Kind::UnadmittedAssets:
      return "UnadmittedAssets";
    case InstrumentBuildError::Kind::UnadmittedPreparation:
      return "UnadmittedPreparation";
  }
  // Reached when kind matches none of the cases above, so that every path returns a string.
  return "UnsupportedInstrument";
}

std::ostream& operator<<(std::ostream& os, const InstrumentBuildError& e) {
  return os << debug_text(e);
}

std::unique_ptr<Instrument> build_ordinary_with(InstrumentBuilder builder, float sample_rate,
                                                const InstrumentSpec& spec) {
  // The null third argument means that no pool is passed. An error therefore goes to
  // invariant_failure and is not handed back to the caller.
  auto built = builder(sample_rate, spec, nullptr, false);
  if (!built) {
    // Without a pool no budget can fail: an error here is a broken factory.
    invariant_failure("ordinary instrument construction has no resource limit: " +
                      debug_text(built.error()));
  }
  return std::move(*built);
}

std::string debug_text(const InstrumentRenderCause& c) {
  using K = InstrumentRenderCause::Kind;
  switch (c.kind) {
    case K::Phase:
      return "Phase(" + std::to_string(c.code) + ")";
    case K::WavetablePreparation:
      return "WavetablePreparation(" + std::to_string(c.code) + ")";
    case K::NonfiniteSample:
      return "NonfiniteSample";
    case K::WorkOverflow:
      return "WorkOverflow";
    case K::SourceRejected:
      return "SourceRejected";
    case K::SourceProgram:
      return "SourceProgram(" + std::string(dsp::debug_text(c.program)) + ")";
  }
  return "NonfiniteSample";
}

namespace {
// The cast gives std::to_string one clear overload for any integer width and makes a byte print as
// a number: a held 3 gives "Some(3)", an empty optional "None".
template <typename T>
std::string optional_text(const std::optional<T>& v) {
  return v ? "Some(" + std::to_string(static_cast<unsigned long long>(*v)) + ")" : "None";
}
}  // namespace

std::string debug_text(const InstrumentRenderFault& f) {
  return "InstrumentRenderFault { voice: " + optional_text(f.voice) +
         ", node: " + optional_text(f.node) + ", lane: " + optional_text(f.lane) +
         ", cause: " + debug_text(f.cause) + " }";
}

std::ostream& operator<<(std::ostream& os, const InstrumentRenderFault& f) {
  return os << debug_text(f);
}

}  // namespace synth
