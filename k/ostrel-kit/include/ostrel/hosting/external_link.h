#pragma once
// Opening a web or mail link in the user's browser or mail program, for every window
// layer of the kit. The address reaches a command, so only plain http, https and mailto
// addresses are accepted: no leading "-", no control characters.
//
// [any thread]

#include <cstdint>
#include <expected>
#include <string_view>

namespace ostrel {

enum class LinkError : std::uint8_t { Refused, StartFailed };
std::string_view link_error_text(LinkError error);

// Whether the address may be handed to the opener (checked before anything starts).
bool is_openable_link(std::string_view address);

// Starts `xdg-open` from PATH with the address as its one argument (no shell); the
// child is reaped in the background. Refused addresses start nothing.
std::expected<void, LinkError> open_external_link(std::string_view address);

}  // namespace ostrel
