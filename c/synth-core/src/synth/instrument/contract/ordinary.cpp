// Kept apart from the rest of the contract: it needs the instrument factory linked in.
#include "synth/instrument.h"

namespace synth {

std::unique_ptr<Instrument> Instrument::build_ordinary(float sample_rate,
                                                       const InstrumentSpec& spec) {
  return build_ordinary_with(&Instrument::build, sample_rate, spec);
}

}  // namespace synth
