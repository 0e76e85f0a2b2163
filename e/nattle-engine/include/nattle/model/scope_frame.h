#pragma once
// One frame for the scope and the analysis history: the chain's dry input, delayed
// like the output so that the two stay aligned, and the chain's output.

namespace nattle {

struct ScopeFrame {
  float input_left = 0.0f;
  float input_right = 0.0f;
  float output_left = 0.0f;
  float output_right = 0.0f;
};

}  // namespace nattle
