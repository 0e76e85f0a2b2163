#pragma once
// The test plug-in's editor view, as its configuration says (ViewConfig).

#include "config.h"
#include "vst3/abi/plug_view.h"

namespace test_plugin {

// A new view with one reference; null for ViewConfig::Kind::None.
vst3::abi::IPlugView* create_view(const ViewConfig& config);

}  // namespace test_plugin
