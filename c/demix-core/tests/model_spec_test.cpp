/*
 * Tests how locate_separation_model picks a model file from an explicit path or a list of roots,
 * using temporary folders, and checks the segment and hop of HTDEMUCS_6S against each other.
 */
#include "demix/model_spec.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

using namespace demix;

namespace {

namespace fs = std::filesystem;

// An ofstream creates no folders, so the parents have to be made first.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "model";
}

TEST(LocateSeparationModel, SearchesRootsInOrderAndSkipsFolders) {
  testing_support::TempDir dir;
  const fs::path a = dir / "A", b = dir / "B";
  // A match on the name alone must not count, so the search has to go on to root B.
  fs::create_directories(a / "models/htdemucs-6s/htdemucs_6s_fp16weights.onnx");  // a folder
  touch(b / "htdemucs-6s/htdemucs_6s_fp16weights.onnx");
  auto found = locate_separation_model({std::nullopt, {a, b}});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, b / "htdemucs-6s/htdemucs_6s_fp16weights.onnx");

  // With B gone nothing matches, and the message lists two candidates per root, A before B.
  fs::remove_all(b);
  auto missing = locate_separation_model({std::nullopt, {a, b}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "model not found: universal six-stem model `htdemucs_6s_fp16weights.onnx` was not "
            "found; searched " +
                (a / "models/htdemucs-6s/htdemucs_6s_fp16weights.onnx").string() + ", " +
                (a / "htdemucs-6s/htdemucs_6s_fp16weights.onnx").string() + ", " +
                (b / "models/htdemucs-6s/htdemucs_6s_fp16weights.onnx").string() + ", " +
                (b / "htdemucs-6s/htdemucs_6s_fp16weights.onnx").string());
}

TEST(LocateSeparationModel, ExplicitPathIsNotSearchedPast) {
  testing_support::TempDir dir;
  touch(dir / "root/models/htdemucs-6s/htdemucs_6s_fp16weights.onnx");
  // The explicit path is a folder, while the root holds a usable file; the call still fails
  // instead of falling back to the root.
  auto found = locate_separation_model({dir.path(), {dir / "root"}});
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().message(),
            "model not found: explicit universal stem model is not a file: " + dir.path().string());
  touch(dir / "mine.onnx");
  EXPECT_EQ(locate_separation_model({dir / "mine.onnx", {}}), dir / "mine.onnx");
}

TEST(LocateSeparationModel, NoRootsEndsWithSearchedAndASpace) {
  auto found = locate_separation_model({});
  ASSERT_FALSE(found.has_value());
  EXPECT_TRUE(found.error().message().ends_with("was not found; searched "));
}

// The overlap is what the hop leaves of a segment: a segment of 400 would need a hop of 300,
// leaving 100 shared.
TEST(SeparationModelSpec, SegmentOverlapIsAQuarterOfTheSegment) {
  EXPECT_EQ(HTDEMUCS_6S.segment - HTDEMUCS_6S.hop, HTDEMUCS_6S.segment / 4);
}

}  // namespace
