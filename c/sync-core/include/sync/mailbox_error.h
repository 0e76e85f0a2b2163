#pragma once
// The error an owned mailbox reports to its owning side.

#include <ostream>
#include <string_view>

namespace channel {

enum class MailboxError {
  Closed,  // the consumer end is gone; the posted value was destroyed
};

std::string_view error_text(MailboxError error) noexcept;
std::ostream& operator<<(std::ostream& os, MailboxError error);

}  // namespace channel
