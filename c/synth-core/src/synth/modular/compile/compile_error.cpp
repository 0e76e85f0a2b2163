/*
 * Converts resource errors to compile errors and renders compile errors as debug text. The
 * overloads nest: std::visit picks the formatter for the held alternative, which renders keys
 * through debug_text, numbers through bare and messages through quoted.
 */
#include "synth/compile_error.h"

namespace synth {
namespace {

// The shortest round-trip text of a raw number, as the identifiers print it.
std::string bare(const ParameterValue& value) {
  // Keeps what lies between the first bracket and the last character: X(0.5) has length 6 and its
  // bracket at 1, so three characters from position 2 remain.
  const std::string tagged = to_string(value);
  const std::size_t open = tagged.find('(');
  return tagged.substr(open + 1, tagged.size() - open - 2);
}

// Only quotes and backslashes are escaped; control characters pass through unchanged.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

// Every kind other than Layout is treated as an exceeded limit.
CompileError CompileError::of_resource(const dsp::ResourceError& error) {
  if (error.kind == dsp::ResourceError::Kind::Layout) return layout(error.layout);
  return {LimitExceeded{error.required, error.retained, error.limits}};
}

// An empty result does not mean there is no error: SpectralBank, for one, has a message that only
// debug_text shows.
std::string_view CompileError::message() const noexcept {
  if (const Invalid* i = std::get_if<Invalid>(&value)) return i->message;
  if (const Tuning* t = std::get_if<Tuning>(&value)) return t->message;
  return {};
}

std::string debug_text(const ParameterAddress& key) {
  return "ParameterKey { node: " + to_string(key.node) + ", parameter: " +
         to_string(key.parameter) + " }";
}

std::string debug_text(const Endpoint& endpoint) {
  return "Endpoint { node: " + to_string(endpoint.node) +
         ", port: " + std::to_string(endpoint.port) + " }";
}

std::string debug_text(const CompileError& error) {
  // Each alternative needs an overload here, or std::visit does not compile.
  struct Visitor {
    std::string operator()(const CompileError::Layout& e) const {
      return "Layout(" + dsp::debug_text(e.error) + ")";
    }
    std::string operator()(const CompileError::LimitExceeded& e) const {
      // Rebuilds the resource error that of_resource took apart, so both share one formatter.
      return dsp::debug_text(dsp::ResourceError::limit_exceeded(e.required, e.retained, e.limits));
    }
    std::string operator()(const CompileError::UnsupportedInstrument&) const {
      return "UnsupportedInstrument";
    }
    std::string operator()(const CompileError::UnadmittedAssets&) const {
      return "UnadmittedAssets";
    }
    std::string operator()(const CompileError::UnadmittedPreparation&) const {
      return "UnadmittedPreparation";
    }
    std::string operator()(const CompileError::Invalid& e) const {
      return "Invalid(" + quoted(e.message) + ")";
    }
    std::string operator()(const CompileError::InvalidValue32& e) const {
      // The value stays a float, since 0.1 widened to double would print as 0.10000000149011612.
      return "InvalidValue32 { key: " + debug_text(e.key) +
             ", value: " + bare(ParameterValue{e.value}) + " }";
    }
    std::string operator()(const CompileError::InvalidValue64& e) const {
      return "InvalidValue64 { key: " + debug_text(e.key) +
             ", value: " + bare(ParameterValue{e.value}) + " }";
    }
    std::string operator()(const CompileError::Tuning& e) const {
      return "Tuning(" + quoted(e.message) + ")";
    }
    std::string operator()(const CompileError::SpectralBank& e) const {
      return "SpectralBank(" + quoted(e.error.message) + ")";
    }
    std::string operator()(const CompileError::Timing& e) const {
      return "Timing(" + to_string(e.error) + ")";
    }
  };
  return std::visit(Visitor{}, error.value);
}

}  // namespace synth
