#pragma once
// The host's message object (IMessage) with its attribute list (IAttributeList): what a
// plug-in's component and controller create through IHostApplication::createInstance
// to talk to each other. Both may be called from any thread, the audio thread included.

#include "vst3/abi/messages.h"

namespace vst3host {

// A new message with an empty id and a new empty attribute list, carrying one
// reference owned by the caller; null when memory runs out. [any thread]
vst3::abi::IMessage* create_host_message() noexcept;

// Largest attribute block setBinary accepts, in bytes (16 MiB).
inline constexpr vst3::abi::uint32 kMaxAttributeBinaryBytes = 16u * 1024u * 1024u;
// Longest attribute string setString keeps, in UTF-16 units.
inline constexpr std::size_t kMaxAttributeStringUnits = 65535;

}  // namespace vst3host
