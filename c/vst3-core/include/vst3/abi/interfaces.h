#pragma once
// Every VST3 interface declaration in one include, for code that talks to many of them
// (the host, the peer tests).

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/events.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/host_application.h"
#include "vst3/abi/messages.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3/abi/plug_view.h"
#include "vst3/abi/stream.h"
#include "vst3/abi/types.h"
#include "vst3/abi/unit_info.h"
