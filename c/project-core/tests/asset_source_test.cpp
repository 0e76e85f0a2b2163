/*
 * Tests the two passes an asset goes through before it lands in a bundle. prepare_assets() turns
 * streams, files and memory into measured and hashed assets, or refuses them with an exact
 * message. The declared copies then read the content again and must notice whatever differs from
 * the first pass. ScriptedStream stands in for a source that changes, fails or claims a size, and
 * the sinks count or collect what reaches them.
 */
#include "project/bundle/asset_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "project/bundle/digest.h"
#include "project/bundle/integrity.h"
#include "scripted_stream.h"
#include "test_specs.h"
#include "testing/finish_within.h"
#include "testing/temp_dir.h"

namespace {

using namespace project::bundle;

std::vector<std::byte> bytes_of(std::string_view text) {
  std::vector<std::byte> out(text.size());
  std::memcpy(out.data(), text.data(), text.size());
  return out;
}

using test::ScriptedStream;

// The original name is fixed to "s.f32", which is the name the hashing error below reports.
AssetSource stream_asset(std::string entry, std::unique_ptr<ScriptedStream> stream) {
  return {std::move(entry), "s.f32", "audio/x-interleaved-stereo-f32le", std::move(stream)};
}

BundleSpec spec() {
  return test::project_spec();
}

// Covers the three forms a source can take (stream, file path, bytes in memory) in one call, and
// checks that the results keep the order of the input.
TEST(PrepareAssets, MeasuresAndHashesEveryFormInTheCallersOrder) {
  testing_support::TempDir dir;
  // The temporary ofstream closes at the end of the statement, so the bytes are on file before
  // prepare_assets() opens it.
  std::ofstream(dir / "ref.f32", std::ios::binary) << "reference bytes";
  std::vector<AssetSource> sources;
  sources.push_back(stream_asset("audio/source.f32", std::make_unique<ScriptedStream>("streamed")));
  sources.push_back({"audio/reference.f32", "reference.f32", "audio/x", dir / "ref.f32"});
  sources.push_back({"notes/a.txt", "a.txt", "text/plain", bytes_of("in memory")});
  auto prepared = prepare_assets(spec(), std::move(sources));
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  ASSERT_EQ(prepared->size(), 3u);
  const char* expected[][2] = {
      {"audio/source.f32", "streamed"},
      {"audio/reference.f32", "reference bytes"},
      {"notes/a.txt", "in memory"},
  };
  // Sizes come from the literals: 8, 15 and 9 bytes.
  for (std::size_t i = 0; i < 3; ++i) {
    PreparedAsset& a = (*prepared)[i];
    SCOPED_TRACE(a.entry);
    EXPECT_EQ(a.entry, expected[i][0]);
    EXPECT_EQ(a.size_bytes, std::strlen(expected[i][1]));
    EXPECT_EQ(a.sha256, sha256_hex(std::string_view(expected[i][1])));
    // The content is ready for the copy, which checks it against the declaration.
    std::string copied;
    const EntrySink sink =
        [&](std::span<const std::byte> piece) -> std::expected<void, std::error_code> {
      copied.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      return {};
    };
    // Memory stays a byte vector, while a file path has become a stream by now, so two branches
    // serve three forms. Copying the full text also proves that hashing left the streams at their
    // start.
    auto done = std::visit(
        [&](auto& content) -> std::expected<void, BundleError> {
          if constexpr (std::is_same_v<std::decay_t<decltype(content)>, std::vector<std::byte>>) {
            return copy_declared_bytes(content, sink, a);
          } else {
            return copy_declared_reader(*content, sink, a);
          }
        },
        a.content);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(copied, expected[i][1]);
  }
  // No sources is a valid input and gives an empty list, not an error.
  EXPECT_TRUE(prepare_assets(spec(), {}).value().empty());
}

// Runs one bad source list per case and compares the whole message, so the order of the checks
// inside prepare_assets() matters where a source could fail in more than one way.
TEST(PrepareAssets, RefusesBeforeHashingWhatCannotBeDeclared) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  std::ofstream(dir / "real.f32") << "x";
  std::filesystem::create_symlink(dir / "real.f32", dir / "link.f32");
  struct Case {
    const char* name;
    // A function and not a ready list, because sources that own a stream can be moved but not
    // copied out of a const table. `reads` lets a case count the reads of its stream.
    std::vector<AssetSource> (*sources)(const testing_support::TempDir&, int* reads);
    std::string error;
  };
  const Case cases[] = {
      {"case twins",
       [](const testing_support::TempDir&, int*) {
         std::vector<AssetSource> v;
         v.push_back({"audio/source.f32", "a", "t", bytes_of("a")});
         // Differs from the first name in case alone; the message names the second of the pair.
         v.push_back({"audio/Source.F32", "b", "t", bytes_of("b")});
         return v;
       },
       "duplicate ZIP entry 'audio/Source.F32'"},
      {"reserved name",
       [](const testing_support::TempDir&, int*) {
         std::vector<AssetSource> v;
         // Reserved names are matched without regard to case.
         v.push_back({"Project.JSON", "a", "t", bytes_of("a")});
         return v;
       },
       "ZIP entry 'Project.JSON' is reserved by the project bundle format"},
      {"stream above the asset limit",
       [](const testing_support::TempDir&, int* reads) {
         auto s = std::make_unique<ScriptedStream>("x");
         // One byte over the limit of 576000000. The stream really holds a single byte, so the
         // refusal has to come from the claimed size.
         s->claimed = 576000001;
         s->read_count = reads;
         std::vector<AssetSource> v;
         v.push_back(stream_asset("audio/source.f32", std::move(s)));
         return v;
       },
       "entry 'audio/source.f32' has 576000001 bytes; maximum is 576000000"},
      {"folder",
       [](const testing_support::TempDir& d, int*) {
         std::vector<AssetSource> v;
         v.push_back({"audio/source.f32", "a", "t", d / "folder"});
         return v;
       },
       "ZIP entry 'audio/source.f32' is not a regular file"},
      {"symbolic link",
       [](const testing_support::TempDir& d, int*) {
         std::vector<AssetSource> v;
         // The link leads to a regular file, so this passes only if the link itself is examined
         // and not its target.
         v.push_back({"audio/source.f32", "a", "t", d / "link.f32"});
         return v;
       },
       "ZIP entry 'audio/source.f32' is not a regular file"},
      {"missing file",
       [](const testing_support::TempDir& d, int*) {
         std::vector<AssetSource> v;
         v.push_back({"audio/source.f32", "a", "t", d / "gone.f32"});
         return v;
       },
       "I/O error while opening a local asset at " + (dir / "gone.f32").string() +
           ": No such file or directory"},
      {"stream that fails",
       [](const testing_support::TempDir&, int*) {
         auto s = std::make_unique<ScriptedStream>("abc");
         // Its size can be accepted, so the failure shows up in hash_stream(), which labels it
         // with the original name.
         s->fail_reads = true;
         std::vector<AssetSource> v;
         v.push_back(stream_asset("audio/source.f32", std::move(s)));
         return v;
       },
       "I/O error while hashing a local asset at s.f32: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    auto r = prepare_assets(spec(), c.sources(dir, &reads));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.error);
    // The counter is wired up in the over-limit case alone, where zero proves that the size was
    // checked before hashing began.
    EXPECT_EQ(reads, 0);
  }
  // A FIFO's open waited for a writer before the check could refuse it; nothing
  // unblocks it here, so a wait ends the test binary.
  const std::filesystem::path fifo = dir / "pipe.f32";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<AssetSource> sources;
  sources.push_back({"audio/source.f32", "a", "t", fifo});
  // Stays empty if preparing succeeds, which then fails the comparison below.
  std::optional<std::string> error;
  // The time limit turns a blocking open into a failure instead of a hang.
  testing_support::finish_within("preparing an asset on a FIFO", std::chrono::seconds(2), [&] {
    auto r = prepare_assets(spec(), std::move(sources));
    if (!r) error = r.error().message();
  });
  EXPECT_EQ(error, "ZIP entry 'audio/source.f32' is not a regular file");
}

// Uses one stream for three calls, which works because hash_stream() rewinds before it reads, even
// after a call that ended in an error.
TEST(AssetIntegrity, HashingSeesASourceThatGrewByOneByte) {
  ScriptedStream stream("0123456789");
  // Limit is 9 + 1 = 10, so the tenth byte is read and reveals the growth.
  auto r = hash_stream(stream, 9, "/t/source.f32");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "entry '/t/source.f32' has 10 bytes; expected 9");
  // Here the limit is 12, but the stream ends after 10 bytes.
  EXPECT_EQ(hash_stream(stream, 11, "x").error().message(), "entry 'x' has 10 bytes; expected 11");
  EXPECT_EQ(hash_stream(stream, 10, "x").value(), sha256_hex(std::string_view("0123456789")));
}

// Copies a source against a fixed declaration of 150000 bytes, and checks both the outcome and how
// many bytes the sink took before it.
TEST(AssetIntegrity, CopiesFailOnAnythingButTheDeclaredBytes) {
  // Read as 65536 + 65536 + 18928 bytes.
  const std::string content(150000, 'q');  // three pieces
  const PreparedAsset declared{"audio/source.f32", "source.f32",        "t",
                               content.size(),     sha256_hex(content), {}};
  struct Case {
    const char* name;
    std::string first_pass;
    // If empty, no first pass is run and the copy reads first_pass.
    std::string second_pass;  // what the copy reads
    bool sink_fails;
    std::string error;  // empty: copied
    // The exact number of bytes the sink accepts. "longer" stops at 131072, since the third piece
    // would bring the total to 150010 and is refused before the sink. "shorter" passes on all
    // 149999 bytes, because a shortage shows only at the end.
    std::size_t most_taken;
  };
  std::string changed = content;
  // One byte in the second piece changes and the size stays the same, so only the digest can tell,
  // after the sink has had everything.
  changed[70000] = 'r';
  const Case cases[] = {
      {"same bytes", content, "", false, "", content.size()},
      {"upper-case declaration", content, "", false, "", content.size()},
      {"changed on the second pass", content, changed, false,
       "entry 'audio/source.f32' failed SHA-256 verification", content.size()},
      {"longer", content + std::string(10, 'q'), "", false,
       "entry 'audio/source.f32' has 150010 bytes; expected 150000", 131072},
      {"shorter", content.substr(1), "", false,
       "entry 'audio/source.f32' has 149999 bytes; expected 150000", 149999},
      {"sink fails", content, "", true,
       "I/O error while writing a declared asset at audio/source.f32: No space left on device", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so the upper-casing below does not leak into the others.
    PreparedAsset asset{declared.entry,      declared.original_name, declared.media_type,
                        declared.size_bytes, declared.sha256,        {}};
    if (std::string_view(c.name) == "upper-case declaration") {
      for (char& ch : asset.sha256)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    ScriptedStream stream(c.first_pass, c.second_pass);
    // Plays the hashing pass: reads to the end, then rewinds, after which the stream serves
    // second_pass.
    if (!c.second_pass.empty()) {
      std::byte sink[65536];
      while (stream.read(sink).value() != 0) {
      }
      stream.seek(0, AssetStream::Whence::Start).value();
    }
    std::size_t taken = 0;
    const EntrySink sink =
        [&](std::span<const std::byte> piece) -> std::expected<void, std::error_code> {
      EXPECT_LE(piece.size(), kCopyPieceBytes);
      // Fails before counting, so `taken` stays 0 in this case.
      if (c.sink_fails) return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
      taken += piece.size();
      return {};
    };
    auto r = copy_declared_reader(stream, sink, asset);
    EXPECT_EQ(taken, c.most_taken);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }

  ScriptedStream failing("abc");
  failing.fail_reads = true;
  // A read error carries the original name, while the write error above carries the entry name.
  EXPECT_EQ(copy_declared_reader(
                failing, [](auto) -> std::expected<void, std::error_code> { return {}; }, declared)
                .error()
                .message(),
            "I/O error while reading a declared asset at source.f32: Input/output error");
  // 150001 bytes from memory: the same check must hold without a stream.
  const std::vector<std::byte> longer = bytes_of(content + "q");
  EXPECT_EQ(copy_declared_bytes(
                longer, [](auto) -> std::expected<void, std::error_code> { return {}; }, declared)
                .error()
                .kind(),
            BundleErrorKind::SizeMismatch);
}

}  // namespace
