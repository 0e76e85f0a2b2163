/*
 * Looks up frames of a track that is held only a few pages at a time. refresh publishes the page
 * the playhead needs and takes newly delivered pages from the mailboxes; lookup_frame then reads
 * from whatever is leased. A page that isn't there gives no frame instead of waiting.
 */
#include "base/saturate.h"
#include "playback/track_pages.h"
#include "sync/invariant.h"

namespace playback {

namespace {
// Called inside the initializer list, so a null mailbox is caught before a consumer is built on
// it.
const std::shared_ptr<PageMailbox>& checked(const std::shared_ptr<PageMailbox>& mailbox) {
  if (!mailbox) channel::fail_invariant("page table without a mailbox for every slot");
  return mailbox;
}
}  // namespace

PageTable::PageTable(const std::array<std::shared_ptr<PageMailbox>, kPageSlots>& mailboxes,
                     std::shared_ptr<RequestedPage> requested_page, std::uint64_t page_frames)
    : slots_{channel::MailboxConsumer<Page>(checked(mailboxes[0])),
             channel::MailboxConsumer<Page>(checked(mailboxes[1])),
             channel::MailboxConsumer<Page>(checked(mailboxes[2])),
             channel::MailboxConsumer<Page>(checked(mailboxes[3]))},
      requested_page_(std::move(requested_page)),
      page_frames_(page_frames) {
  // Both lookup_frame and refresh divide by this count.
  if (page_frames_ == 0) channel::fail_invariant("page table with 0 frames per page");
  if (!requested_page_) channel::fail_invariant("page table without a requested-page cell");
}

std::optional<StereoFrame> PageTable::lookup_frame(std::uint64_t frame) const noexcept {
  const std::uint64_t page = frame / page_frames_;
  // Masking works as a remainder only for a power-of-two slot count. With four slots and 1024
  // frames per page, frame 5000 is in page 4, slot 0, at sample offset 2 * 904 = 1808.
  const auto& slot = slots_[page & (kPageSlots - 1)];
  if (!slot.has_lease()) return std::nullopt;
  const Page& held = slot.lease_value();
  // Pages 0, 4 and 8 share a slot when there are four, so the index must be compared.
  if (held.index != page) return std::nullopt;  // an older or a later page
  const std::uint64_t offset = 2 * (frame % page_frames_);
  // Samples are interleaved in pairs, so the right one at offset + 1 has to fit as well.
  if (offset + 1 >= held.samples.size()) channel::fail_invariant("frame beyond its page's samples");
  return StereoFrame{held.samples[offset], held.samples[offset + 1]};
}

void PageTable::refresh(double position) noexcept {
  const auto frame = base::saturating_cast<std::uint64_t>(position);
  // The request goes out before the slots are polled, so it is published even when no new page has
  // arrived.
  requested_page_->store(frame / page_frames_, std::memory_order_release);
  for (auto& slot : slots_) {
    if (slot.is_closed()) continue;
    slot.refresh();  // a newly leased page sends the previous one back to its mailbox
  }
}

channel::MailboxConsumer<Page>& PageTable::slot(std::size_t k) noexcept {
  if (k >= kPageSlots) channel::fail_invariant("page slot index out of range");
  return slots_[k];
}

}  // namespace playback
