// The body of the predictor's wide loops, included inside one namespace per
// instruction set after that file defines `Lanes`: eight floats worked lane by
// lane, with `load`, `store`, `+=`, `*` by a lane set and `*` by a float. No
// header is included here, so the file's own flags decide every instruction.

void variation_terms(const float* bound, const float* variation, float* terms) noexcept {
  Lanes partial{};
  for (unsigned j = 0; j + 1 < kWindow; j += kPhases)
    partial += Lanes::load(bound + j) * Lanes::load(variation + j + 1);
  partial.store(terms);
}

void boundary_shares(const Taps* taps, const WindowView& w, unsigned f,
                     BoundaryShares& out) noexcept {
  Lanes pl{}, cl{}, nl{}, pr{}, cr{}, nr{};
  for (unsigned j = 0; j < f; ++j) {
    const Lanes c = Lanes::load(taps[j]);
    pl += c * (w.left[j] - w.late_left[j]);
    cl += c * w.late_left[j];
    pr += c * (w.right[j] - w.late_right[j]);
    cr += c * w.late_right[j];
  }
  for (unsigned j = f; j < kWindow; ++j) {
    const Lanes c = Lanes::load(taps[j]);
    cl += c * (w.left[j] - w.late_left[j]);
    nl += c * w.late_left[j];
    cr += c * (w.right[j] - w.late_right[j]);
    nr += c * w.late_right[j];
  }
  pl.store(out.previous_left);
  cl.store(out.current_left);
  nl.store(out.next_left);
  pr.store(out.previous_right);
  cr.store(out.current_right);
  nr.store(out.next_right);
}
