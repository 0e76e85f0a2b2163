#pragma once
// PageTable: the audio thread's view of a paged track, material that is still
// arriving page by page from a loader thread. Four mailbox slots hold the
// pages around the play position (slot k holds pages whose index is k modulo
// 4); the table publishes the page it needs in `requested_page`, and a frame
// whose page is not present reads as nothing (data not yet arrived).
//
// The loader watches `requested_page` and posts page p into mailbox p % 4.
// Each page holds 2 * page_frames interleaved stereo samples; only the last
// page of the material may be shorter.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "playback/stereo_frame.h"
#include "sync/owned_mailbox.h"

namespace playback {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

inline constexpr std::size_t kPageSlots = 4;

// The value posted through a page mailbox: page `index` covers source frames
// index * page_frames up to (index + 1) * page_frames - 1.
struct Page {
  std::vector<float> samples;  // interleaved left, right
  std::uint64_t index = 0;
};

using PageMailbox = channel::OwnedMailbox<Page>;
// The page the play position is in, published for the loader.
using RequestedPage = std::atomic<std::uint64_t>;

class PageTable {
 public:
  // The consumer ends of four page mailboxes (slot k = mailboxes[k]), the
  // shared requested-page cell and the frames per page; page_frames = 0 or a
  // missing mailbox or cell is a construction fault and aborts.
  // [ui thread, while the renderer is built]
  PageTable(const std::array<std::shared_ptr<PageMailbox>, kPageSlots>& mailboxes,
            std::shared_ptr<RequestedPage> requested_page, std::uint64_t page_frames);

  // The stereo frame at `frame` (source frames), or nothing when its page is
  // not in its slot. [audio thread]
  std::optional<StereoFrame> lookup_frame(std::uint64_t frame) const noexcept;

  // Publishes the page at `position` (source frames; NaN or negative is 0,
  // saturating above 2^64) and refreshes the leases of all four slots,
  // skipping closed mailboxes. [audio thread]
  void refresh(double position) noexcept;

  std::uint64_t page_frames() const noexcept { return page_frames_; }
  const RequestedPage& requested_page() const noexcept { return *requested_page_; }
  channel::MailboxConsumer<Page>& slot(std::size_t k) noexcept;

 private:
  std::array<channel::MailboxConsumer<Page>, kPageSlots> slots_;
  std::shared_ptr<RequestedPage> requested_page_;
  std::uint64_t page_frames_;
};

}  // namespace playback
