/*
 * Maps a MailboxError to fixed text; a value outside the enum also reads "mailbox closed".
 */
#include "sync/mailbox_error.h"

namespace channel {

std::string_view error_text(MailboxError error) noexcept {
  switch (error) {
    case MailboxError::Closed:
      return "mailbox closed";
  }
  return "mailbox closed";
}

std::ostream& operator<<(std::ostream& os, MailboxError error) {
  return os << error_text(error);
}

}  // namespace channel
