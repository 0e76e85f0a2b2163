#include "codec/decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/sample_conversion.h"
#include "base/read_file.h"
#include "codec/file_snapshot_source.h"

namespace codec {

bool AudioDecodeLimits::valid() const noexcept {
  return max_encoded_bytes != 0 && max_channels != 0 && max_duration_seconds != 0 &&
         max_frames != 0 && max_samples != 0 && min_sample_rate >= 1 &&
         min_sample_rate <= max_sample_rate;
}

namespace {

using u128 = unsigned __int128;
constexpr std::size_t kReadAhead = 65536;
// Frames reserved beyond a container's stated length (see check_declared_stream).
constexpr std::uint64_t kStatedLengthSlackFrames = 4096;
constexpr const char* kAiffChunkError = "invalid or truncated AIFF chunk";
constexpr const char* kRiffChunkError = "invalid or truncated RIFF chunk";

// The decoding library counts an AIFF sound chunk's offset and block-size fields
// inside its stated size, so the size field is presented as stored; patching it
// down by 8 would cut the last 8 bytes of sound. The chunk walk still runs for
// its structural checks.
constexpr bool kPatchAiffSoundSize = false;

std::string av_error_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

AudioDecodeError from_source(const SourceIoError& e) {
  return AudioDecodeError::io(e.text);
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// How strictly an AIFF chunk walk takes the order of the header chunk (COMM) and
// the sound chunk (SSND).
enum class AiffOrder {
  // Either order, as chunk order is free in AIFF; every chunk up to the form's end
  // is checked, since the decoding library reads the chunks after the sound too.
  Free,
  // The header chunk must come before the sound chunk, where the walk ends.
  HeaderFirst,
};

// Validates an AIFF file's chunk structure: its header chunk and its sound chunk
// must both be there and every chunk must end inside the form. Returns the patch
// that would present the sound chunk's size without its 8 header bytes.
std::expected<std::optional<HeaderPatch>, AudioDecodeError> inspect_aiff(
    FileSnapshotSource& source, const std::uint8_t (&head)[12], AiffOrder order) {
  if (std::memcmp(head, "FORM", 4) != 0 ||
      (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
    return std::optional<HeaderPatch>{};
  const std::uint64_t form_size = be32(head + 4);
  const std::uint64_t length = source.byte_length();
  if (form_size + 8 > length || form_size < 12)
    return std::unexpected(AudioDecodeError::decode(kAiffChunkError));
  std::uint64_t pos = 12;
  bool comm_seen = false;
  std::optional<HeaderPatch> sound;
  for (;;) {
    if (pos > static_cast<std::uint64_t>(INT64_MAX))
      return std::unexpected(AudioDecodeError::io(std::string(kSeekOutsideSnapshot)));
    if (auto s = source.seek(SeekFrom::Start, static_cast<std::int64_t>(pos)); !s)
      return std::unexpected(from_source(s.error()));
    std::uint8_t header[8];
    if (auto r = source.read_exact(header); !r) return std::unexpected(from_source(r.error()));
    const std::uint64_t size = be32(header + 4);
    if (pos + 8 + size > form_size + 8)
      return std::unexpected(AudioDecodeError::decode(kAiffChunkError));
    if (std::memcmp(header, "COMM", 4) == 0 && size >= 18) {
      std::uint8_t body[6];
      if (auto r = source.read_exact(body); !r) return std::unexpected(from_source(r.error()));
      comm_seen = true;
    } else if (std::memcmp(header, "SSND", 4) == 0 && !sound) {
      if (size < 8 || (order == AiffOrder::HeaderFirst && !comm_seen))
        return std::unexpected(AudioDecodeError::decode(kAiffChunkError));
      const std::uint32_t patched = static_cast<std::uint32_t>(size - 8);
      sound = HeaderPatch{
          pos + 4,
          {static_cast<std::uint8_t>(patched >> 24), static_cast<std::uint8_t>(patched >> 16),
           static_cast<std::uint8_t>(patched >> 8), static_cast<std::uint8_t>(patched)}};
      if (order == AiffOrder::HeaderFirst) return sound;
    }
    pos = pos + 8 + size + (size % 2);
    // The decoding library reads the chunks after the sound data too (names,
    // tags), sizing buffers by their claims: those are checked up to the form's end.
    if (comm_seen && sound) {
      if (pos + 8 > form_size + 8) return sound;
      continue;
    }
    if (pos > form_size) return std::unexpected(AudioDecodeError::decode(kAiffChunkError));
  }
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Checks a RIFF/WAVE file's chunks against the file's size before the decoding
// library reads them: it sizes its buffers by what a chunk claims, so a chunk
// claiming more than the file holds (a LIST whose INFO entries claim a gigabyte
// within a 63-byte file) is refused here. Only the sound data may run past the
// end, as in a recording cut short or one whose writer never patched the size;
// it is streamed, never buffered whole, and nothing after it is looked at.
std::expected<void, AudioDecodeError> inspect_riff(FileSnapshotSource& source,
                                                   const std::uint8_t (&head)[12]) {
  if ((std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0) ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return {};
  const std::uint64_t length = source.byte_length();
  const auto refused = [] { return std::unexpected(AudioDecodeError::decode(kRiffChunkError)); };
  const auto read_header = [&](std::uint64_t pos,
                               std::uint8_t(&header)[8]) -> std::expected<void, AudioDecodeError> {
    if (auto r = source.seek(SeekFrom::Start, static_cast<std::int64_t>(pos)); !r)
      return std::unexpected(from_source(r.error()));
    if (auto r = source.read_exact(header); !r) return std::unexpected(from_source(r.error()));
    return {};
  };
  for (std::uint64_t pos = 12; pos + 8 <= length;) {
    std::uint8_t header[8];
    if (auto r = read_header(pos, header); !r) return r;
    const std::uint64_t size = le32(header + 4);
    const std::uint64_t end = pos + 8 + size;
    if (std::memcmp(header, "data", 4) == 0) break;
    if (end > length) return refused();
    if (std::memcmp(header, "LIST", 4) == 0) {
      // The list type, then entries that must each end inside the list.
      if (size < 4) return refused();
      for (std::uint64_t at = pos + 12; at + 8 <= end;) {
        std::uint8_t entry[8];
        if (auto r = read_header(at, entry); !r) return r;
        const std::uint64_t entry_size = le32(entry + 4);
        if (at + 8 + entry_size > end) return refused();
        at += 8 + entry_size + (entry_size % 2);
      }
    }
    pos = end + (size % 2);
  }
  return {};
}

// State shared with the decoding library's I/O callbacks.
struct IoBridge {
  FileSnapshotSource* source;
  std::optional<SourceIoError> last_error;
};

int read_packet(void* opaque, std::uint8_t* buf, int size) {
  auto* io = static_cast<IoBridge*>(opaque);
  auto n = io->source->read(std::span(buf, static_cast<std::size_t>(size < 0 ? 0 : size)));
  if (!n) {
    io->last_error = n.error();
    return AVERROR(n.error().os_error ? n.error().os_error : EIO);
  }
  if (*n == 0) return AVERROR_EOF;
  return static_cast<int>(*n);
}

std::int64_t seek_packet(void* opaque, std::int64_t offset, int whence) {
  auto* io = static_cast<IoBridge*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(io->source->byte_length());
  SeekFrom from = whence == SEEK_SET   ? SeekFrom::Start
                  : whence == SEEK_END ? SeekFrom::End
                                       : SeekFrom::Current;
  auto r = io->source->seek(from, offset);
  if (!r) {
    io->last_error = r.error();
    return AVERROR(EINVAL);
  }
  return static_cast<std::int64_t>(*r);
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct IoFreer {
  void operator()(AVIOContext* io) const {
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

bool mul_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  return __builtin_mul_overflow(a, b, out);
}

// The library's sample formats as the conversion knows them.
SampleKind sample_kind(AVSampleFormat format) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      return SampleKind::U8;
    case AV_SAMPLE_FMT_S16:
      return SampleKind::S16;
    case AV_SAMPLE_FMT_S32:
      return SampleKind::S32;
    case AV_SAMPLE_FMT_S64:
      return SampleKind::S64;
    case AV_SAMPLE_FMT_FLT:
      return SampleKind::F32;
    case AV_SAMPLE_FMT_DBL:
      return SampleKind::F64;
    default:
      return SampleKind::Unknown;
  }
}

// The samples are written once, front to back. Committing the pages a few MiB
// ahead of the writes, one call at a time, costs far fewer kernel entries than
// a fault per page (about a twentieth of a decode's time). Only room about to
// be written is committed, never the rest of a stated length; the call is a
// hint, and where it fails the writes fault the pages in as usual.
void commit_pages(float* from, float* to) noexcept {
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)to;
#endif
}

class DecodeAccumulator {
 public:
  DecodeAccumulator(const AudioDecodeLimits& limits, std::optional<std::uint64_t> channels,
                    std::optional<std::uint32_t> rate)
      : limits_(limits), channels_(channels), rate_(rate) {}

  // The sample count the container states (frames × channels), reserved at the
  // first growth instead of doubling towards it: doubling past a one-hour song
  // holds the old and the new vector at once, about 1.8 times the final size.
  void expect_samples(std::uint64_t samples) noexcept { expected_samples_ = samples; }

  std::expected<void, AudioDecodeError> check_rate(std::uint32_t rate) const {
    if (rate < limits_.min_sample_rate || rate > limits_.max_sample_rate)
      return std::unexpected(AudioDecodeError::invalid_input(
          fmt::format("decoded sample rate {} Hz is outside {}..={} Hz", rate,
                      limits_.min_sample_rate, limits_.max_sample_rate)));
    return {};
  }

  std::expected<void, AudioDecodeError> check_channels(std::uint64_t channels) const {
    if (channels == 0)
      return std::unexpected(AudioDecodeError::invalid_input("decoded audio contains no channels"));
    if (channels > limits_.max_channels)
      return std::unexpected(AudioDecodeError::limit_exceeded("decoded channel count", channels,
                                                              limits_.max_channels));
    return {};
  }

  // Frame checks shared by declared totals, declared packet sizes and running totals.
  std::expected<void, AudioDecodeError> check_frames(std::uint64_t frames,
                                                     std::optional<std::uint32_t> rate,
                                                     std::optional<std::uint64_t> channels) const {
    if (frames > limits_.max_frames)
      return std::unexpected(
          AudioDecodeError::limit_exceeded("decoded frame count", frames, limits_.max_frames));
    std::uint64_t duration_frames;
    if (rate && !mul_overflows(*rate, limits_.max_duration_seconds, &duration_frames) &&
        duration_frames < frames)
      return std::unexpected(AudioDecodeError::limit_exceeded("decoded duration frame count",
                                                              frames, duration_frames));
    if (channels) {
      std::uint64_t samples;
      if (mul_overflows(frames, *channels, &samples) || samples > limits_.max_samples)
        return std::unexpected(AudioDecodeError::limit_exceeded(
            "decoded sample count", static_cast<u128>(frames) * *channels, limits_.max_samples));
    }
    return {};
  }

  std::expected<void, AudioDecodeError> append(const AVFrame& frame) {
    const std::uint32_t rate =
        static_cast<std::uint32_t>(frame.sample_rate < 0 ? 0 : frame.sample_rate);
    const std::uint64_t channels = static_cast<std::uint64_t>(
        frame.ch_layout.nb_channels < 0 ? 0 : frame.ch_layout.nb_channels);
    if (auto r = check_rate(rate); !r) return r;
    if (auto r = check_channels(channels); !r) return r;
    if ((channels_ && *channels_ != channels) || (rate_ && *rate_ != rate))
      return std::unexpected(AudioDecodeError::decode(
          "decoded stream changed sample rate or channel count between packets"));
    channels_ = channels;
    rate_ = rate;

    const std::uint64_t capacity =
        static_cast<std::uint64_t>(frame.nb_samples < 0 ? 0 : frame.nb_samples);
    std::uint64_t capacity_samples;
    if (mul_overflows(capacity, channels, &capacity_samples))
      return std::unexpected(
          AudioDecodeError::invalid_input("decoded packet capacity multiplication overflowed"));
    if (capacity > limits_.max_frames)
      return std::unexpected(AudioDecodeError::limit_exceeded("decoded packet frame capacity",
                                                              capacity, limits_.max_frames));
    if (capacity_samples > limits_.max_samples)
      return std::unexpected(AudioDecodeError::limit_exceeded(
          "decoded packet sample capacity", capacity_samples, limits_.max_samples));

    const std::uint64_t packet_frames = capacity;
    std::uint64_t packet_samples, new_frames, new_samples;
    if (mul_overflows(packet_frames, channels, &packet_samples))
      return std::unexpected(AudioDecodeError::invalid_input(
          "decoded packet frame/channel multiplication overflowed"));
    if (__builtin_add_overflow(frames_, packet_frames, &new_frames))
      return std::unexpected(AudioDecodeError::invalid_input("decoded frame count overflowed"));
    if (__builtin_add_overflow(static_cast<std::uint64_t>(samples_.size()), packet_samples,
                               &new_samples))
      return std::unexpected(AudioDecodeError::invalid_input("decoded sample count overflowed"));
    if (auto r = check_frames(new_frames, rate, channels); !r) return r;

    if (auto r = reserve_for(new_samples, rate, channels); !r) return r;
    convert_and_append(frame, packet_frames, channels);
    frames_ = new_frames;
    return {};
  }

  std::expected<pcm::AudioBuffer, AudioDecodeError> finish() && {
    const std::uint32_t rate = rate_.value_or(44100);
    const std::uint64_t channels = channels_.value_or(2);
    if (auto r = check_rate(rate); !r) return std::unexpected(r.error());
    if (auto r = check_channels(channels); !r) return std::unexpected(r.error());
    // A corrupt file whose packets were all skipped is no song of 0 ms.
    if (frames_ == 0)
      return std::unexpected(AudioDecodeError::decode("decoded audio contains no frames"));
    // A container that stated far more than it held leaves reserved room behind.
    if (samples_.capacity() / 2 > samples_.size()) {
      try {
        samples_.shrink_to_fit();
      } catch (const std::exception&) {
      }
    }
    const pcm::ChannelLayout layout = channels == 1   ? pcm::ChannelLayout::mono()
                                      : channels == 2 ? pcm::ChannelLayout::stereo()
                                                      : pcm::ChannelLayout::multi(channels);
    return pcm::AudioBuffer(layout, std::move(samples_), rate, false);
  }

  std::size_t growth_count() const noexcept { return growths_; }
  std::uint64_t non_finite_samples() const noexcept { return non_finite_; }

 private:
  std::expected<void, AudioDecodeError> reserve_for(std::uint64_t total, std::uint32_t rate,
                                                    std::uint64_t channels) {
    std::uint64_t frame_cap = limits_.max_frames;
    std::uint64_t duration_frames;
    if (!mul_overflows(rate, limits_.max_duration_seconds, &duration_frames))
      frame_cap = std::min(frame_cap, duration_frames);
    std::uint64_t ceiling;
    if (mul_overflows(channels, frame_cap, &ceiling)) ceiling = limits_.max_samples;
    ceiling = std::min(ceiling, limits_.max_samples);
    if (total > ceiling)
      return std::unexpected(
          AudioDecodeError::limit_exceeded("decoded sample capacity", total, ceiling));
    const std::uint64_t capacity = samples_.capacity();
    if (capacity >= total) return {};
    const std::uint64_t doubled = capacity > UINT64_MAX / 2 ? UINT64_MAX : 2 * capacity;
    const std::uint64_t grown = std::min(ceiling, std::max(doubled, total));
    // The stated length is only a claim: when it cannot be had, grow as usual.
    if (expected_samples_ >= total) {
      if (try_reserve(std::min(ceiling, expected_samples_))) return {};
      expected_samples_ = 0;
    }
    if (!try_reserve(grown))
      return std::unexpected(
          AudioDecodeError::allocation("decoded audio samples", static_cast<u128>(grown) * 4));
    return {};
  }

  bool try_reserve(std::uint64_t samples) {
    try {
      if (samples > samples_.max_size()) return false;
      samples_.reserve(static_cast<std::size_t>(samples));
      committed_ = samples_.size();  // the moved samples are in place
      ++growths_;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // Writes the frame's samples behind those already held, interleaved in the
  // order of its channels. The room was reserved by reserve_for, so the resize
  // never reallocates.
  void convert_and_append(const AVFrame& frame, std::uint64_t frames, std::uint64_t channels) {
    const std::size_t held = samples_.size();
    const auto count = static_cast<std::size_t>(frames * channels);
    if (held + count > committed_) {
      constexpr std::size_t kAhead = (std::size_t{4} << 20) / sizeof(float);
      const std::size_t until = std::min(samples_.capacity(), held + count + kAhead);
      commit_pages(samples_.data() + committed_, samples_.data() + until);
      committed_ = until;
    }
    samples_.resize(held + count);
    const auto format = static_cast<AVSampleFormat>(frame.format);
    non_finite_ +=
        convert_to_interleaved_float(sample_kind(format), av_sample_fmt_is_planar(format) != 0,
                                     frame.extended_data, static_cast<std::size_t>(frames),
                                     static_cast<std::size_t>(channels), samples_.data() + held);
  }

  AudioDecodeLimits limits_;
  std::optional<std::uint64_t> channels_;
  std::optional<std::uint32_t> rate_;
  std::vector<float> samples_;
  std::uint64_t frames_ = 0;
  std::uint64_t expected_samples_ = 0;
  std::uint64_t non_finite_ = 0;
  std::size_t growths_ = 0;
  std::size_t committed_ = 0;  // samples whose pages are in place
};

std::string decode_hint_url(const std::filesystem::path& path) {
  // The extension steers the format probe; anything else of the path is irrelevant.
  const std::string ext = path.extension().string();
  std::string url = "input";
  bool utf8_ok = true;
  for (std::size_t i = 1; i < ext.size(); ++i)
    if (static_cast<unsigned char>(ext[i]) >= 0x80 || ext[i] == '/') utf8_ok = false;
  if (ext.size() > 1 && utf8_ok) url += ext;
  return url;
}

// The decoding library's settings are process-wide, so they are made once, by
// whichever decode starts first. No single allocation of the library may exceed
// kLibraryAllocationCap: its demuxers size some buffers by what a header claims
// (a metadata chunk, a tag), and no real song needs one this large.
constexpr std::size_t kLibraryAllocationCap = std::size_t{256} << 20;

void initialise_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
    av_max_alloc(kLibraryAllocationCap);
  });
}

// The file as the snapshot the decoding library reads. The open never waits on
// a FIFO or device: those are refused like any other file that is not regular.
std::expected<std::unique_ptr<FileSnapshotSource>, AudioDecodeError> open_snapshot(
    const std::filesystem::path& path, const AudioDecodeLimits& limits) {
  auto opened = base::open_regular_file(path);
  if (!opened) {
    if (opened.error().kind == base::ReadFileError::Kind::NotRegular)
      return std::unexpected(AudioDecodeError::invalid_input(
          fmt::format("audio source '{}' is not a regular file", path.string())));
    return std::unexpected(AudioDecodeError::io(opened.error().message()));
  }
  const std::uint64_t length = opened->size;
  auto source = std::make_unique<FileSnapshotSource>(opened->fd.release(), length);
  if (length > limits.max_encoded_bytes)
    return std::unexpected(
        AudioDecodeError::limit_exceeded("encoded byte count", length, limits.max_encoded_bytes));
  if (length == 0)
    return std::unexpected(
        AudioDecodeError::invalid_input(fmt::format("audio source '{}' is empty", path.string())));
  return source;
}

std::string with_source_error(const IoBridge& io, const std::string& library_text) {
  return io.last_error ? io.last_error->text : library_text;
}

// The AIFF pre-inspection on the first 12 bytes (shorter files skip it); the
// source is left at position 0.
std::expected<void, AudioDecodeError> inspect_head(FileSnapshotSource& source) {
  if (source.byte_length() < 12) return {};
  std::uint8_t head[12];
  if (auto r = source.read_exact(head); !r) return std::unexpected(from_source(r.error()));
  auto patch = inspect_aiff(source, head, AiffOrder::Free);
  if (!patch) return std::unexpected(patch.error());
  if (auto r = inspect_riff(source, head); !r) return r;
  if (*patch && kPatchAiffSoundSize) source.set_patch(**patch);
  if (auto r = source.seek(SeekFrom::Start, 0); !r) return std::unexpected(from_source(r.error()));
  return {};
}

// The demuxer over the snapshot: our I/O context, the probed format and its best
// audio stream. Members are destroyed in reverse: the format before the I/O
// context it reads through, and both before the bridge they point to.
struct Demuxer {
  IoBridge bridge;
  std::unique_ptr<AVIOContext, IoFreer> avio;
  std::unique_ptr<AVFormatContext, FormatCloser> format;
  int stream_index = -1;

  const AVStream& stream() const { return *format->streams[stream_index]; }
};

std::expected<void, AudioDecodeError> open_demuxer(FileSnapshotSource& source,
                                                   const std::filesystem::path& path,
                                                   Demuxer& demuxer) {
  demuxer.bridge = IoBridge{&source, std::nullopt};
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadAhead));
  if (!buffer)
    return std::unexpected(AudioDecodeError::backend_unavailable("could not allocate read buffer"));
  demuxer.avio.reset(avio_alloc_context(buffer, static_cast<int>(kReadAhead), 0, &demuxer.bridge,
                                        &read_packet, nullptr, &seek_packet));
  if (!demuxer.avio) {
    av_free(buffer);
    return std::unexpected(AudioDecodeError::backend_unavailable("could not create I/O context"));
  }
  demuxer.avio->seekable = AVIO_SEEKABLE_NORMAL;

  AVFormatContext* raw_format = avformat_alloc_context();
  if (!raw_format)
    return std::unexpected(
        AudioDecodeError::backend_unavailable("could not create format context"));
  raw_format->pb = demuxer.avio.get();
  raw_format->flags |= AVFMT_FLAG_CUSTOM_IO;
  const std::string url = decode_hint_url(path);
  // A failed open frees the context itself.
  if (int err = avformat_open_input(&raw_format, url.c_str(), nullptr, nullptr); err < 0)
    return std::unexpected(AudioDecodeError::decode(
        fmt::format("Probe failed: {}", with_source_error(demuxer.bridge, av_error_text(err)))));
  demuxer.format.reset(raw_format);
  if (int err = avformat_find_stream_info(demuxer.format.get(), nullptr); err < 0)
    return std::unexpected(AudioDecodeError::decode(
        fmt::format("Probe failed: {}", with_source_error(demuxer.bridge, av_error_text(err)))));

  demuxer.stream_index =
      av_find_best_stream(demuxer.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (demuxer.stream_index < 0)
    return std::unexpected(AudioDecodeError::decode("No default track"));
  return {};
}

// The most samples (over all channels) that `bytes` of a stream of this codec can
// decode to, so that a length the header merely claims is never reserved beyond
// what the file could hold: PCM and ADPCM by their bits per sample; MPEG audio by
// its smallest frame (72 bytes for 2 × 576 samples); any other codec by the
// densest lossless frame (FLAC: 65,535 frames of 8 constant channels in 25 bytes).
std::uint64_t most_samples_held(const AVCodecParameters& par, std::uint64_t bytes) {
  std::uint64_t per_byte = 32768;
  if (const int bits = av_get_bits_per_sample(par.codec_id); bits > 0) {
    return bytes / static_cast<std::uint64_t>(bits) * 8 + 8;
  }
  if (par.codec_id == AV_CODEC_ID_MP3 || par.codec_id == AV_CODEC_ID_MP2 ||
      par.codec_id == AV_CODEC_ID_MP1)
    per_byte = 64;
  std::uint64_t held;
  return mul_overflows(bytes, per_byte, &held) ? UINT64_MAX : held;
}

// The limits checked against what the container states before anything is
// decoded (rate, channels, length, packet frame size), and the accumulator that
// checks them again on every decoded frame. `encoded_bytes` is the file's size.
std::expected<DecodeAccumulator, AudioDecodeError> check_declared_stream(
    const Demuxer& demuxer, const AudioDecodeLimits& limits, std::uint64_t encoded_bytes) {
  const AVStream& stream = demuxer.stream();
  const AVCodecParameters* par = stream.codecpar;
  std::optional<std::uint32_t> declared_rate;
  std::optional<std::uint64_t> declared_channels;
  if (par->sample_rate > 0) declared_rate = static_cast<std::uint32_t>(par->sample_rate);
  if (par->ch_layout.nb_channels > 0)
    declared_channels = static_cast<std::uint64_t>(par->ch_layout.nb_channels);
  DecodeAccumulator acc(limits, declared_channels, declared_rate);

  if (declared_rate)
    if (auto r = acc.check_rate(*declared_rate); !r) return std::unexpected(r.error());
  if (declared_channels)
    if (auto r = acc.check_channels(*declared_channels); !r) return std::unexpected(r.error());
  if (declared_rate && stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
    const std::int64_t total = av_rescale_q(stream.duration, stream.time_base,
                                            AVRational{1, static_cast<int>(*declared_rate)});
    if (total > 0) {
      if (auto r =
              acc.check_frames(static_cast<std::uint64_t>(total), declared_rate, declared_channels);
          !r)
        return std::unexpected(r.error());
      // A length guessed from the bit rate is no statement of the container.
      std::uint64_t samples;
      // Decoders may hand out up to a frame or two past the stated end (the
      // padding of an AAC or MP3 encoder's last frame): without room for it the
      // last packet would double the reservation and copy the whole song once.
      const std::uint64_t slack_frames =
          2 * std::max<std::uint64_t>(kStatedLengthSlackFrames,
                                      par->frame_size > 0 ? par->frame_size : 0);
      if (declared_channels &&
          demuxer.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
          !mul_overflows(static_cast<std::uint64_t>(total) + slack_frames, *declared_channels,
                         &samples))
        acc.expect_samples(std::min(samples, most_samples_held(*par, encoded_bytes)));
    }
  }
  if (par->frame_size > 0)
    if (auto r = acc.check_frames(static_cast<std::uint64_t>(par->frame_size), declared_rate,
                                  declared_channels);
        !r)
      return std::unexpected(r.error());
  return acc;
}

std::expected<std::unique_ptr<AVCodecContext, CodecFreer>, AudioDecodeError> open_decoder(
    const AVCodecParameters& par) {
  const AVCodec* codec = avcodec_find_decoder(par.codec_id);
  if (!codec)
    return std::unexpected(AudioDecodeError::decode(
        fmt::format("Decoder creation failed: {}", "no decoder for this codec")));
  std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
  if (!decoder)
    return std::unexpected(AudioDecodeError::decode("Decoder creation failed: out of memory"));
  if (int err = avcodec_parameters_to_context(decoder.get(), &par); err < 0)
    return std::unexpected(
        AudioDecodeError::decode(fmt::format("Decoder creation failed: {}", av_error_text(err))));
  decoder->thread_count = 1;
  if (int err = avcodec_open2(decoder.get(), codec, nullptr); err < 0)
    return std::unexpected(
        AudioDecodeError::decode(fmt::format("Decoder creation failed: {}", av_error_text(err))));
  return decoder;
}

// Reads the stream's next packet and gives it to the decoder; false at the end of
// the stream (a truncated tail reads as the end). Malformed packets are skipped.
std::expected<bool, AudioDecodeError> send_next_packet(Demuxer& demuxer, AVCodecContext& decoder,
                                                       AVPacket& packet) {
  for (;;) {
    const int err = av_read_frame(demuxer.format.get(), &packet);
    if (err == AVERROR_EOF) return false;
    if (err < 0) {
      if (demuxer.bridge.last_error)
        return std::unexpected(AudioDecodeError::decode(
            fmt::format("Packet error: {}", demuxer.bridge.last_error->text)));
      if (demuxer.avio->eof_reached) return false;
      return std::unexpected(
          AudioDecodeError::decode(fmt::format("Packet error: {}", av_error_text(err))));
    }
    if (packet.stream_index != demuxer.stream_index) {
      av_packet_unref(&packet);
      continue;
    }
    const int sent = avcodec_send_packet(&decoder, &packet);
    av_packet_unref(&packet);
    if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
      return std::unexpected(
          AudioDecodeError::decode(fmt::format("Decode error: {}", av_error_text(sent))));
    return true;
  }
}

// Reads every packet of the stream, decodes it into the accumulator and flushes
// the decoder at the end; malformed data is skipped.
std::expected<void, AudioDecodeError> decode_packets(Demuxer& demuxer, AVCodecContext& decoder,
                                                     DecodeAccumulator& acc) {
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame)
    return std::unexpected(AudioDecodeError::decode("Decode error: out of memory"));

  // Drains every frame the decoder holds.
  auto drain = [&]() -> std::expected<void, AudioDecodeError> {
    for (;;) {
      const int err = avcodec_receive_frame(&decoder, frame.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return {};
      if (err == AVERROR_INVALIDDATA) continue;
      if (err < 0)
        return std::unexpected(
            AudioDecodeError::decode(fmt::format("Decode error: {}", av_error_text(err))));
      auto appended = acc.append(*frame);
      av_frame_unref(frame.get());
      if (!appended) return appended;
    }
  };

  for (;;) {
    auto more = send_next_packet(demuxer, decoder, *packet);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (auto r = drain(); !r) return r;
  }
  avcodec_send_packet(&decoder, nullptr);
  return drain();
}

// Decodes the whole of an opened source; `path` only steers the format probe.
std::expected<pcm::AudioBuffer, AudioDecodeError> decode_source(FileSnapshotSource& source,
                                                                const std::filesystem::path& path,
                                                                const AudioDecodeLimits& limits,
                                                                DecodeReport& report) {
  if (auto r = inspect_head(source); !r) return std::unexpected(std::move(r.error()));

  Demuxer demuxer;
  if (auto r = open_demuxer(source, path, demuxer); !r)
    return std::unexpected(std::move(r.error()));
  auto acc = check_declared_stream(demuxer, limits, source.byte_length());
  if (!acc) return std::unexpected(std::move(acc.error()));
  auto decoder = open_decoder(*demuxer.stream().codecpar);
  if (!decoder) return std::unexpected(std::move(decoder.error()));

  if (auto r = decode_packets(demuxer, **decoder, *acc); !r)
    return std::unexpected(std::move(r.error()));
  report.non_finite_samples = acc->non_finite_samples();
  return std::move(*acc).finish();
}

}  // namespace

std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_file(
    const std::filesystem::path& path) {
  return decode_audio_file_with_limits(path, AudioDecodeLimits{});
}

std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_file_with_limits(
    const std::filesystem::path& path, const AudioDecodeLimits& limits) {
  DecodeReport ignored;
  return decode_audio_file_with_limits(path, limits, ignored);
}

std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_file_with_limits(
    const std::filesystem::path& path, const AudioDecodeLimits& limits, DecodeReport& report) {
  if (!limits.valid())
    return std::unexpected(AudioDecodeError::invalid_input(
        "audio decode limits must be non-zero and have an ordered sample-rate range"));
  initialise_library();

  auto source = open_snapshot(path, limits);
  if (!source) return std::unexpected(std::move(source.error()));
  return decode_source(**source, path, limits, report);
}

std::expected<void, AudioDecodeError> check_aiff_chunks(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) return {};
  FileSnapshotSource source(bytes);
  std::uint8_t head[12];
  std::memcpy(head, bytes.data(), sizeof head);
  auto sound = inspect_aiff(source, head, AiffOrder::HeaderFirst);
  if (!sound) return std::unexpected(std::move(sound.error()));
  return {};
}

std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_bytes(
    std::span<const std::uint8_t> bytes, const AudioDecodeLimits& limits) {
  DecodeReport ignored;
  return decode_audio_bytes(bytes, limits, ignored);
}

std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_bytes(
    std::span<const std::uint8_t> bytes, const AudioDecodeLimits& limits, DecodeReport& report) {
  if (!limits.valid())
    return std::unexpected(AudioDecodeError::invalid_input(
        "audio decode limits must be non-zero and have an ordered sample-rate range"));
  if (bytes.size() > limits.max_encoded_bytes)
    return std::unexpected(AudioDecodeError::limit_exceeded("encoded byte count", bytes.size(),
                                                            limits.max_encoded_bytes));
  if (bytes.empty())
    return std::unexpected(AudioDecodeError::invalid_input("audio bytes are empty"));
  if (auto r = check_aiff_chunks(bytes); !r) return std::unexpected(std::move(r.error()));
  initialise_library();
  FileSnapshotSource source(bytes);
  return decode_source(source, {}, limits, report);
}

namespace {

ContainerKind container_of(const AVFormatContext& format) {
  const std::string_view name = format.iformat != nullptr ? format.iformat->name : "";
  if (name == "wav") return ContainerKind::Wav;
  if (name == "flac") return ContainerKind::Flac;
  if (name == "mp3") return ContainerKind::Mp3;
  if (name == "aiff") return ContainerKind::Aiff;
  if (name == "ogg") return ContainerKind::Ogg;
  return ContainerKind::Other;
}

}  // namespace

// Members are destroyed in reverse: frames and packets, the decoder, then the
// demuxer before the snapshot it reads.
struct StreamingDecoder::State {
  std::unique_ptr<FileSnapshotSource> source;
  Demuxer demuxer;
  std::optional<DecodeAccumulator> checks;  // the limit checks, never accumulating
  std::unique_ptr<AVCodecContext, CodecFreer> decoder;
  std::unique_ptr<AVPacket, PacketFreer> packet;
  std::unique_ptr<AVFrame, FrameFreer> frame;
  ContainerKind container = ContainerKind::Other;
  std::uint32_t rate = 0;
  std::uint64_t channels = 0;
  std::uint64_t packet_frames = 0;
  std::vector<float> samples;  // the last decoded frame, handed out in slices
  std::size_t handed = 0;      // samples of it already handed out
  std::uint64_t pending_non_finite = 0;
  std::uint64_t frames = 0;  // decoded so far
  bool flushed = false;      // the demuxer reached its end and the decoder was told
  bool ended = false;

  // A slice of the held frame; nothing when it is used up.
  std::optional<DecodedPacket> slice() {
    if (handed >= samples.size()) return std::nullopt;
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(
        samples.size() - handed, packet_frames * std::max<std::uint64_t>(channels, 1)));
    DecodedPacket p{std::span<const float>(samples.data() + handed, step),
                    std::exchange(pending_non_finite, 0)};
    handed += step;
    return p;
  }

  std::expected<void, AudioDecodeError> take(const AVFrame& f) {
    const std::uint32_t r = static_cast<std::uint32_t>(f.sample_rate < 0 ? 0 : f.sample_rate);
    const std::uint64_t c =
        static_cast<std::uint64_t>(f.ch_layout.nb_channels < 0 ? 0 : f.ch_layout.nb_channels);
    if (auto ok = checks->check_rate(r); !ok) return ok;
    if (auto ok = checks->check_channels(c); !ok) return ok;
    if ((rate != 0 && rate != r) || (channels != 0 && channels != c))
      return std::unexpected(AudioDecodeError::decode(
          "decoded stream changed sample rate or channel count between packets"));
    rate = r;
    channels = c;
    const std::uint64_t n = static_cast<std::uint64_t>(f.nb_samples < 0 ? 0 : f.nb_samples);
    std::uint64_t total;
    if (__builtin_add_overflow(frames, n, &total))
      return std::unexpected(AudioDecodeError::invalid_input("decoded frame count overflowed"));
    if (auto ok = checks->check_frames(total, r, c); !ok) return ok;
    try {
      samples.resize(static_cast<std::size_t>(n * c));
    } catch (const std::exception&) {
      return std::unexpected(
          AudioDecodeError::allocation("decoded packet samples", static_cast<u128>(n) * c * 4));
    }
    const auto format = static_cast<AVSampleFormat>(f.format);
    pending_non_finite = convert_to_interleaved_float(
        sample_kind(format), av_sample_fmt_is_planar(format) != 0, f.extended_data,
        static_cast<std::size_t>(n), static_cast<std::size_t>(c), samples.data());
    handed = 0;
    frames = total;
    return {};
  }
};

StreamingDecoder::StreamingDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
StreamingDecoder::StreamingDecoder(StreamingDecoder&&) noexcept = default;
StreamingDecoder& StreamingDecoder::operator=(StreamingDecoder&&) noexcept = default;
StreamingDecoder::~StreamingDecoder() = default;

ContainerKind StreamingDecoder::container() const noexcept {
  return state_->container;
}
std::uint32_t StreamingDecoder::sample_rate() const noexcept {
  return state_->rate;
}
std::uint64_t StreamingDecoder::channels() const noexcept {
  return state_->channels;
}

std::expected<StreamingDecoder, AudioDecodeError> StreamingDecoder::open(
    const std::filesystem::path& path, const AudioDecodeLimits& limits,
    std::uint64_t packet_frames) {
  if (!limits.valid())
    return std::unexpected(AudioDecodeError::invalid_input(
        "audio decode limits must be non-zero and have an ordered sample-rate range"));
  if (packet_frames == 0)
    return std::unexpected(AudioDecodeError::invalid_input("packet frame limit must be positive"));
  initialise_library();
  auto state = std::make_unique<State>();
  state->packet_frames = packet_frames;
  auto source = open_snapshot(path, limits);
  if (!source) return std::unexpected(std::move(source.error()));
  state->source = std::move(*source);
  if (auto r = inspect_head(*state->source); !r) return std::unexpected(std::move(r.error()));
  if (auto r = open_demuxer(*state->source, path, state->demuxer); !r)
    return std::unexpected(std::move(r.error()));
  auto checks = check_declared_stream(state->demuxer, limits, state->source->byte_length());
  if (!checks) return std::unexpected(std::move(checks.error()));
  state->checks.emplace(std::move(*checks));
  auto decoder = open_decoder(*state->demuxer.stream().codecpar);
  if (!decoder) return std::unexpected(std::move(decoder.error()));
  state->decoder = std::move(*decoder);
  state->packet.reset(av_packet_alloc());
  state->frame.reset(av_frame_alloc());
  if (!state->packet || !state->frame)
    return std::unexpected(AudioDecodeError::decode("Decode error: out of memory"));
  const AVCodecParameters* par = state->demuxer.stream().codecpar;
  state->container = container_of(*state->demuxer.format);
  state->rate = par->sample_rate > 0 ? static_cast<std::uint32_t>(par->sample_rate) : 0;
  state->channels =
      par->ch_layout.nb_channels > 0 ? static_cast<std::uint64_t>(par->ch_layout.nb_channels) : 0;
  return StreamingDecoder(std::move(state));
}

std::expected<std::optional<DecodedPacket>, AudioDecodeError> StreamingDecoder::next_packet() {
  State& s = *state_;
  if (auto p = s.slice()) return p;
  while (!s.ended) {
    const int got = avcodec_receive_frame(s.decoder.get(), s.frame.get());
    if (got == 0) {
      auto taken = s.take(*s.frame);
      av_frame_unref(s.frame.get());
      if (!taken) return std::unexpected(std::move(taken.error()));
      if (auto p = s.slice()) return p;
      continue;
    }
    if (got == AVERROR_INVALIDDATA) continue;
    if (got == AVERROR_EOF) {
      s.ended = true;
      break;
    }
    if (got != AVERROR(EAGAIN))
      return std::unexpected(
          AudioDecodeError::decode(fmt::format("Decode error: {}", av_error_text(got))));
    if (s.flushed) {
      s.ended = true;
      break;
    }
    auto more = send_next_packet(s.demuxer, *s.decoder, *s.packet);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      avcodec_send_packet(s.decoder.get(), nullptr);
      s.flushed = true;
    }
  }
  if (s.frames == 0)
    return std::unexpected(AudioDecodeError::decode("decoded audio contains no frames"));
  return std::optional<DecodedPacket>{};
}

}  // namespace codec
