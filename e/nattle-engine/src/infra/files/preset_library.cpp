/*
 * Manages a folder of preset files from a background thread. PresetLibrary posts one request at a
 * time and polls for its reply, while handle_library_request does the work: it locks the folder
 * for changes, reads the entries, checks the request against them, writes or deletes, and answers
 * with the full sorted listing. An entry is addressed by its id together with its revision, and
 * each write draws a new revision, so a request based on an outdated listing ends in Conflict
 * instead of changing newer data.
 */
#include "nattle/infra/preset_library.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/lock_file.h"
#include "base/user_dirs.h"
#include "base/utf8.h"
#include "infra/files/named_thread.h"
#include "nattle/model/project_documents.h"
#include "project/bundle/preset_library.h"

namespace nattle {

namespace mb = fx::mixbus;
namespace bundle = project::bundle;

namespace {

// Counted in Unicode scalars, not bytes: 56 letters of two bytes each take 112 bytes and still
// fit.
constexpr std::size_t kMaxNameScalars = 56;

// Input level and bypass belong to the session rather than the sound, so they are zeroed before a
// patch is stored or compared.
mb::Patch stored_form(mb::Patch patch) noexcept {
  patch.set_param(mb::kInput, 0.0f);
  patch.set_param(mb::kBypass, 0.0f);
  return patch;
}

// Covers the control characters, the line and paragraph separators and the marks that change text
// direction, which could break or reorder a displayed name.
bool forbidden(char32_t c) noexcept {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The canonical lower-case text of a UUID, or nothing for any other spelling.
std::optional<base::Uuid> canonical_id(std::string_view text) {
  auto id = base::parse_uuid(text);
  // Writing the parsed id back and comparing catches spellings the parser may accept, such as
  // upper case.
  if (!id || base::to_string(*id) != text) return std::nullopt;
  return *id;
}

struct ReadLibrary {
  std::vector<LibraryEntry> entries;
  std::size_t rejected = 0;
};

// A folder that cannot be read fails as a whole, while a bad entry is merely counted, so one
// damaged file does not hide the others.
std::expected<ReadLibrary, FailureKind> read_entries(const bundle::PresetLibrary& library) {
  auto listing = bundle::read_library<PresetEntry>(
      library, [](std::string_view bytes) { return decode_preset_entry(bytes); });
  if (!listing) return std::unexpected(FailureKind::Preset);
  ReadLibrary read;
  read.rejected = listing->failures.size();
  for (auto& e : listing->entries) {
    const auto id = canonical_id(e.id);
    if (!id || !is_valid_preset_name(e.document.name) || !e.document.patch.is_clean()) {
      ++read.rejected;
      continue;
    }
    read.entries.push_back(
        {std::move(e.document.name), stored_form(e.document.patch), *id, e.document.revision});
  }
  return read;
}

// Compares by key, so names that differ in case alone clash. A rename passes its own id as the
// exception, which lets "bass" become "Bass".
bool name_taken(const std::vector<LibraryEntry>& entries, std::string_view name,
                const base::Uuid* except) {
  const std::string key = preset_name_key(name);
  return std::any_of(entries.begin(), entries.end(), [&](const LibraryEntry& e) {
    return (except == nullptr || !(e.id == *except)) && preset_name_key(e.name) == key;
  });
}

// What a Save, Rename or Overwrite writes.
struct Write {
  base::Uuid id;
  std::string name;
  mb::Patch patch;
};

LibraryReply reply_with(ReadLibrary read, std::optional<PresetKey> written) {
  std::vector<std::pair<std::string, LibraryEntry>> keyed;
  keyed.reserve(read.entries.size());
  // The key is built before the entry moves, because std::move is just a cast and the move itself
  // happens inside emplace_back. Keys are made once here rather than at every comparison of the
  // sort.
  for (auto& e : read.entries) keyed.emplace_back(preset_name_key(e.name), std::move(e));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  LibraryListing listing;
  for (auto& [key, e] : keyed) listing.entries.push_back(std::move(e));
  listing.rejected = read.rejected;
  listing.written = written;
  return listing;
}

}  // namespace

// Two patches that differ only in input level or bypass count as the same preset.
bool LibraryEntry::matches(const mb::Patch& other) const noexcept {
  return patch == stored_form(other);
}

// The pointer refers into the vector and is lost once entries are added or erased.
const LibraryEntry* find_entry(const std::vector<LibraryEntry>& entries, const PresetKey& key) {
  for (const auto& e : entries) {
    if (e.key() == key) return &e;
  }
  return nullptr;
}

bool is_valid_preset_name(std::string_view name) {
  // The encoding is checked first so that the decoding steps below run on well-formed text, and a
  // name that is not empty gives front() and back() something to read.
  if (name.empty() || !base::is_valid_utf8(name)) return false;
  std::vector<char32_t> scalars;
  for (std::size_t i = 0; i < name.size();) {
    const auto step = base::decode_utf8_step(name, i);
    scalars.push_back(step.code_point);
    i += step.length;
    if (scalars.size() > kMaxNameScalars || forbidden(scalars.back())) return false;
  }
  return !u_isUWhiteSpace(static_cast<UChar32>(scalars.front())) &&
         !u_isUWhiteSpace(static_cast<UChar32>(scalars.back()));
}

std::string preset_name_key(std::string_view name) {
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

std::expected<std::filesystem::path, PresetFolderError> preset_folder() {
  auto config = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  // A relative base is refused, since it would change with the working directory.
  if (!config || !config->is_absolute())
    return std::unexpected(
        PresetFolderError{std::errc::no_such_file_or_directory, "data directory"});
  return *config / "Orvath Software" / "Nattle" / "Presets";
}

LibraryReply handle_library_request(const std::filesystem::path& folder,
                                    const LibraryRequest& request, const mb::Patch& heard) {
  const bundle::PresetLibrary library{folder, preset_bundle_spec()};
  // Listing takes no lock and does not create the folder.
  const bool mutating = !std::holds_alternative<library_requests::List>(request);
  // Held until the reply is built; closing the file releases the lock.
  std::optional<base::LockFile> lock;
  if (mutating) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(FailureKind::Write);
    auto opened = base::LockFile::open(folder / ".library.lock", 0600);
    if (!opened) return std::unexpected(FailureKind::Write);
    lock.emplace(std::move(*opened));
    // Does not wait: if the lock is held elsewhere, the caller gets Busy and can try again.
    if (!lock->try_lock_exclusive()) return std::unexpected(FailureKind::Busy);
  }
  // Read after locking, so the checks below and the write that follows see the same entries.
  auto read = read_entries(library);
  if (!read) return std::unexpected(read.error());

  std::optional<Write> write;
  if (const auto* save = std::get_if<library_requests::Save>(&request)) {
    if (!is_valid_preset_name(save->name)) return std::unexpected(FailureKind::PresetName);
    if (name_taken(read->entries, save->name, nullptr))
      return std::unexpected(FailureKind::Duplicate);
    write = Write{base::random_uuid(), save->name, heard};
  } else if (const auto* rename = std::get_if<library_requests::Rename>(&request)) {
    const LibraryEntry* entry = find_entry(read->entries, rename->key);
    // No match means the entry is gone or has a newer revision.
    if (entry == nullptr) return std::unexpected(FailureKind::Conflict);
    if (!is_valid_preset_name(rename->name)) return std::unexpected(FailureKind::PresetName);
    if (name_taken(read->entries, rename->name, &entry->id))
      return std::unexpected(FailureKind::Duplicate);
    // A rename keeps the id and the patch; an overwrite keeps the id and the name.
    write = Write{entry->id, rename->name, entry->patch};
  } else if (const auto* overwrite = std::get_if<library_requests::Overwrite>(&request)) {
    const LibraryEntry* entry = find_entry(read->entries, overwrite->key);
    if (entry == nullptr) return std::unexpected(FailureKind::Conflict);
    write = Write{entry->id, entry->name, heard};
  } else if (const auto* remove = std::get_if<library_requests::Delete>(&request)) {
    const LibraryEntry* entry = find_entry(read->entries, remove->key);
    if (entry == nullptr) return std::unexpected(FailureKind::Conflict);
    auto path = bundle::library_entry_path(library, base::to_string(entry->id));
    if (!path) return std::unexpected(FailureKind::Preset);
    std::error_code ec;
    // remove returns false without an error when the file is already missing, and that counts as a
    // failure too.
    if (!std::filesystem::remove(*path, ec) || ec) return std::unexpected(FailureKind::Write);
    // Copied first because entry points into the vector that erase_if is about to shift.
    const base::Uuid id = entry->id;
    std::erase_if(read->entries, [&](const LibraryEntry& e) { return e.id == id; });
  }

  if (!write) return reply_with(std::move(*read), std::nullopt);
  // The fresh revision makes keys from earlier listings stop matching this entry.
  PresetEntry document{std::string(kProductId), 1, base::random_uuid(), write->name,
                       stored_form(write->patch)};
  if (!document.patch.is_clean()) return std::unexpected(FailureKind::Preset);
  const std::string id_text = base::to_string(write->id);
  auto written =
      bundle::write_library_entry(library, id_text, [&] { return encode_preset_entry(document); });
  if (!written) return std::unexpected(FailureKind::Write);
  // The reply is built from the entries in memory: the old copy goes, the written one takes its
  // place, and the folder is not read again. After a Save there is no old copy to drop.
  std::erase_if(read->entries, [&](const LibraryEntry& e) { return e.id == write->id; });
  read->entries.push_back({document.name, document.patch, write->id, document.revision});
  return reply_with(std::move(*read), PresetKey{write->id, document.revision});
}

std::expected<PresetLibrary, PresetFolderError> PresetLibrary::start(
    std::filesystem::path folder, ProgressCell::Notifier notifier) {
  if (!folder.is_absolute())
    return std::unexpected(PresetFolderError{std::errc::invalid_argument, "preset directory"});
  PresetLibrary library;
  // Room for one is enough, because pending_ holds back a second request until the reply is taken.
  auto [request_sender, request_receiver] = base::make_bounded_channel<Message>(1);
  auto [reply_sender, reply_receiver] = base::make_bounded_channel<LibraryReply>(1);
  library.requests_ = std::move(request_sender);
  library.replies_ = std::move(reply_receiver);
  try {
    library.thread_ = start_named_thread(
        "Nattle presets",
        [folder = std::move(folder), notifier = std::move(notifier),
         requests = std::move(request_receiver), replies = std::move(reply_sender)]() mutable {
          // The thread leaves the loop when the request sender is dropped or a reply finds no
          // receiver.
          while (auto message = requests.recv()) {
            if (!replies.send(handle_library_request(folder, message->request, message->heard)))
              return;
            // Called after the reply is sent, so a poll made in answer finds it.
            if (notifier) notifier();
          }
        });
  } catch (const std::system_error& e) {
    // The system's error code is passed on so the caller can tell why the thread did not start.
    return std::unexpected(PresetFolderError{static_cast<std::errc>(e.code().value()), e.what()});
  }
  return library;
}

PresetLibrary& PresetLibrary::operator=(PresetLibrary&& other) noexcept {
  if (this != &other) {
    // Ends this object's own thread before taking over the other's, as a joinable std::thread must
    // not be assigned to.
    stop();
    requests_ = std::move(other.requests_);
    replies_ = std::move(other.replies_);
    thread_ = std::move(other.thread_);
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

PresetLibrary::~PresetLibrary() {
  stop();
}

void PresetLibrary::stop() noexcept {
  if (!thread_.joinable()) return;
  // A request is a few small files, so the join is short; the thread must not
  // outlive the module that holds its code.
  requests_.reset();
  // Dropping the receiver as well frees a thread that is waiting to send; the join could otherwise
  // hang.
  replies_ = base::Receiver<LibraryReply>();
  thread_.join();
}

std::expected<void, FailureKind> PresetLibrary::send(LibraryRequest request,
                                                     const ProgramEditor& editor) {
  if (pending_) return std::unexpected(FailureKind::Busy);
  // The heard patch is taken at this moment, so Save and Overwrite store what was heard when the
  // request was made.
  if (!requests_.try_send(Message{std::move(request), editor.heard_patch()}))
    return std::unexpected(FailureKind::Busy);
  pending_ = true;
  return {};
}

std::optional<LibraryReply> PresetLibrary::poll() {
  // Nothing is returned both when no request is open and when the reply has not arrived yet.
  if (!pending_) return std::nullopt;
  auto reply = replies_.try_recv();
  if (reply) {
    pending_ = false;
    return std::move(*reply);
  }
  // The thread is gone, so the open request is answered with Busy instead of staying pending for
  // good.
  if (reply.error() == base::TryRecvError::Closed) {
    pending_ = false;
    return LibraryReply(std::unexpected(FailureKind::Busy));
  }
  return std::nullopt;
}

}  // namespace nattle
