#pragma once
// Tempo candidates with their provenance, the list every tempo estimate of the
// tempo core fills and corrects.

#include <string>

namespace bpm {

struct TempoCandidate {
  std::string source;  // the estimator that produced the entry
  std::string method;  // how the entry arose ("selected", "candidate", ...)
  float bpm = 0.0f;
  float confidence = 0.0f;  // 0 .. 1
  bool selected = false;    // the entry that represents the chosen tempo
  bool operator==(const TempoCandidate&) const = default;
};

}  // namespace bpm
