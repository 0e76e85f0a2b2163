// The body of the predictor's wide loops, included inside one namespace per
// instruction set after that file defines `Lanes`: eight floats worked lane by
// lane, with `load`, `store`, `+=`, `*` by a lane set and `*` by a float. No
// header is included here, so the file's own flags decide every instruction.

template <class L>
void variation_terms_body(const float* bound, const float* variation, float* terms) noexcept {
  L partial{};
  for (unsigned j = 0; j + 1 < kWindow; j += kPhases)
    partial += L::load(bound + j) * L::load(variation + j + 1);
  partial.store(terms);
}

template <class L>
void boundary_shares_body(const Taps* taps, const WindowView& w, unsigned f,
                          BoundaryShares& out) noexcept {
  L pl{}, cl{}, nl{}, pr{}, cr{}, nr{};
  for (unsigned j = 0; j < f; ++j) {
    const L c = L::load(taps[j]);
    pl += c * (w.left[j] - w.late_left[j]);
    cl += c * w.late_left[j];
    pr += c * (w.right[j] - w.late_right[j]);
    cr += c * w.late_right[j];
  }
  for (unsigned j = f; j < kWindow; ++j) {
    const L c = L::load(taps[j]);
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
