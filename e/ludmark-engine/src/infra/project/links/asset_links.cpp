/*
 * Identifies audio files by length and SHA-256, imports them as project assets, and checks later
 * that a stored asset still has the same bytes. Import takes a fingerprint before and after
 * decoding the whole file, so that the frame count is known to belong to the bytes that were
 * hashed. Paths are resolved to canonical form first, because the fingerprint step refuses a path
 * that ends in a symbolic link. System call failures are reported from errno.
 */
#include "ludmark/infra/project/asset_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/read_file.h"
#include "base/sha256.h"

namespace ludmark {

namespace {

constexpr std::size_t kChunk = 65536;

std::unexpected<ProjectError> fail(ProjectError e) {
  return std::unexpected(std::move(e));
}

// Reads errno as it stands, so call it straight after the failure, before anything else can
// overwrite it.
std::unexpected<ProjectError> fail_os() {
  return fail(ProjectError::io(errno));
}

// The canonical absolute form; errno is left set on failure.
std::optional<std::string> canonical(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, which is why the deleter is
  // free and not delete.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool is_project_container(codec::ContainerKind kind) {
  return kind != codec::ContainerKind::Other;
}

}  // namespace

// Hashes the file through a single handle and returns its byte count and digest. Anything but a
// regular file of at most byte_limit bytes is refused, and so is a file whose size changes while
// it is read.
std::expected<AssetFingerprint, ProjectError> fingerprint_file(const std::filesystem::path& path,
                                                               std::uint64_t byte_limit,
                                                               const pcm::CancelToken& cancel) {
  const std::string name = path.string();
  struct stat entry {};
  if (::lstat(name.c_str(), &entry) != 0) return fail_os();
  if (S_ISDIR(entry.st_mode) || S_ISLNK(entry.st_mode))
    return fail(ProjectError::invalid("file is not a regular source"));

  // No link is followed between the check above and the open, and a FIFO put in
  // its place cannot stall the worker; the handle's own metadata is what counts.
  base::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail_os();
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return fail_os();
  const auto length = static_cast<std::uint64_t>(opened.st_size);
  if (!S_ISREG(opened.st_mode) || length > byte_limit)
    return fail(ProjectError::invalid(
        "file is not a regular source or exceeds the project resource limit"));

  // One byte past the limit shows a file that grew beyond it.
  const std::uint64_t bound = byte_limit == UINT64_MAX ? UINT64_MAX : byte_limit + 1;
  auto buffer = std::make_unique_for_overwrite<std::byte[]>(kChunk);
  base::Sha256 hash;
  std::uint64_t count = 0;
  // With a limit of 100000 the bound is 100001, so the loop asks for at most 65536 bytes and then
  // 34465. A limit of UINT64_MAX is not raised, as adding one would wrap to 0 and nothing would be
  // read.
  while (count < bound) {
    if (cancel.is_cancelled()) return fail(ProjectError::cancelled());
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, bound - count));
    const ssize_t got = ::read(fd.get(), buffer.get(), want);
    if (got < 0) {
      // An interrupted or not yet ready read is tried again, passing the cancel check on each
      // round.
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail_os();
    }
    if (got == 0) break;
    hash.update(std::span<const std::byte>(buffer.get(), static_cast<std::size_t>(got)));
    count += static_cast<std::uint64_t>(got);
  }
  // The second test catches a file that shrank, or grew within the limit, after its size was
  // taken.
  if (count > byte_limit || count != length) return fail(ProjectError::asset_changed(name));
  const base::Sha256Digest digest = hash.finish();
  return AssetFingerprint{count, base::lower_hex(digest)};
}

std::expected<AudioAsset, ProjectError> import_audio_asset(const std::filesystem::path& path,
                                                           std::uint64_t byte_limit,
                                                           const codec::AudioDecodeLimits& limits,
                                                           std::uint64_t packet_frames,
                                                           const pcm::CancelToken& cancel) {
  auto resolved = canonical(path.string());
  if (!resolved) return fail_os();
  auto before = fingerprint_file(*resolved, byte_limit, cancel);
  if (!before) return fail(std::move(before.error()));

  auto decoder = codec::StreamingDecoder::open(*resolved, limits, packet_frames);
  if (!decoder) return fail(ProjectError::from(std::move(decoder.error())));
  if (!is_project_container(decoder->container()))
    return fail(ProjectError::invalid("project assets must be WAV, FLAC, MP3, AIFF or Ogg audio"));
  std::uint64_t frames = 0;
  for (;;) {
    if (cancel.is_cancelled()) return fail(ProjectError::cancelled());
    auto packet = decoder->next_packet();
    if (!packet) return fail(ProjectError::from(std::move(packet.error())));
    // An empty packet marks the end of the stream, as opposed to an error, which is handled above.
    if (!*packet) break;
    if ((*packet)->non_finite_samples != 0)
      return fail(ProjectError::invalid("original audio contains nonfinite samples"));
    // The sample count covers all channels together, so 2048 samples in stereo are 1024 frames.
    // The floor of 1 avoids a division by zero.
    const std::uint64_t channels = std::max<std::uint64_t>(decoder->channels(), 1);
    if (__builtin_add_overflow(frames, (*packet)->samples.size() / channels, &frames))
      return fail(ProjectError::invalid("audio frame count exceeds the source clock"));
  }

  auto after = fingerprint_file(*resolved, byte_limit, cancel);
  if (!after) return fail(std::move(after.error()));
  // The decoder opened the file by path on its own, so only equal fingerprints on both sides of
  // the decode tie its output to these bytes.
  if (!(*after == *before)) return fail(ProjectError::asset_changed(*resolved));
  if (decoder->sample_rate() == 0) return fail(ProjectError::invalid("invalid asset sample rate"));

  AudioAsset asset;
  asset.id = AssetId::generate();
  asset.path = std::move(*resolved);
  asset.fingerprint = std::move(*before);
  asset.sample_rate = decoder->sample_rate();
  // Narrowing 256 directly would give 0 channels; the clamp gives 255 and leaves the verdict to
  // validate().
  asset.channels = static_cast<std::uint8_t>(std::min<std::uint64_t>(decoder->channels(), 255));
  asset.source_frames = frames;
  if (auto valid = asset.validate(); !valid) return fail(std::move(valid.error()));
  return asset;
}

std::expected<void, ProjectError> AudioAsset::verify_file(const pcm::CancelToken& cancel) const {
  auto resolved = canonical(path);
  if (!resolved) {
    // Only a path that does not exist counts as a missing asset, reported with its id. Other
    // failures, such as denied permission, stay I/O errors.
    if (errno == ENOENT) return fail(ProjectError::asset_missing(id, path));
    return fail_os();
  }
  struct stat entry {};
  if (::stat(resolved->c_str(), &entry) != 0) return fail_os();
  // The size test spares hashing a file that plainly differs. It also lets a grown file be
  // reported as changed, where fingerprint_file, limited to the recorded length, would call it
  // invalid.
  if (static_cast<std::uint64_t>(entry.st_size) != fingerprint.encoded_bytes)
    return fail(ProjectError::asset_changed(*resolved));
  auto now = fingerprint_file(*resolved, fingerprint.encoded_bytes, cancel);
  if (!now) return fail(std::move(now.error()));
  if (!(*now == fingerprint)) return fail(ProjectError::asset_changed(*resolved));
  return {};
}

}  // namespace ludmark
