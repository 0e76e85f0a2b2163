/*
 * Exercises verify_separation_model on plain, altered, packed and missing models and on a
 * cancelled request. Where a match is expected, the digest is computed from the fixture files at
 * run time instead of being written into the test.
 */
#include "demix/model_verification.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "demix_test/stand_in_models.h"
#include "testing/temp_dir.h"

using namespace demix;

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(VerifySeparationModel, MatchingFileIsVerifiedWithProgress) {
  const auto model = demix_test::model_path("stem_gain.onnx");
  const std::string digest = demix_test::file_sha256(model);
  std::vector<float> fractions;
  SeparationRequest request;
  // Called from inside verify_separation_model, so the vector holds the fractions in the order
  // they were sent.
  request.progress = [&](const SeparationProgress& p) {
    EXPECT_EQ(p.stage, SeparationStage::Verifying);
    fractions.push_back(p.fraction);
  };
  auto verified = verify_separation_model(model, request, digest, fs::file_size(model));
  ASSERT_TRUE(verified.has_value()) << verified.error();
  EXPECT_EQ(*verified, model);
  // Exact float comparison works, as report_progress passes on values between 0 and 1 unchanged.
  EXPECT_EQ(fractions, (std::vector<float>{0.02f, 0.08f}));
}

TEST(VerifySeparationModel, OneAlteredByteFailsNamingBothDigests) {
  testing_support::TempDir dir;
  const auto original = demix_test::model_path("stem_gain.onnx");
  const std::string digest = demix_test::file_sha256(original);
  fs::copy_file(original, dir / "model.onnx");
  std::fstream f(dir / "model.onnx", std::ios::in | std::ios::out | std::ios::binary);
  // The byte is overwritten in place, not inserted, so the digest has to expose the change and not
  // the size.
  f.seekp(40);
  f.put('\x7f');
  // Closing flushes the byte to the file, which the next line reads separately.
  f.close();
  const std::string actual = demix_test::file_sha256(dir / "model.onnx");
  auto verified = verify_separation_model(dir / "model.onnx", {}, digest, fs::file_size(original));
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error().message(),
            "model integrity check failed, expected " + digest + ", actual " + actual);
}

TEST(VerifySeparationModel, OnlyThePackedTwinIsVerifiedByItsDecodedBytes) {
  testing_support::TempDir dir;
  // Only the packed file is put in the folder, so asking for identity.onnx has to resolve to the
  // twin beside it.
  fs::copy_file(demix_test::model_path("identity_stride2.onnx.opak"), dir / "identity.onnx.opak");
  const std::string decoded = demix_test::file_sha256(demix_test::model_path("identity.onnx"));
  const auto decoded_bytes = fs::file_size(demix_test::model_path("identity.onnx"));
  auto verified = verify_separation_model(dir / "identity.onnx", {}, decoded, decoded_bytes);
  ASSERT_TRUE(verified.has_value()) << verified.error();
  EXPECT_EQ(*verified, dir / "identity.onnx.opak");
  // The digest of the packed file itself must fail, which shows that the hash covers the decoded
  // content.
  auto wrong =
      verify_separation_model(dir / "identity.onnx", {},
                              demix_test::file_sha256(dir / "identity.onnx.opak"), decoded_bytes);
  EXPECT_EQ(wrong.error().kind, SeparationError::Kind::ModelIntegrity);
  // A twin claiming more than the expected size is refused before it is unpacked.
  auto larger = verify_separation_model(dir / "identity.onnx", {}, decoded, decoded_bytes - 1);
  EXPECT_EQ(larger.error().message(),
            fmt::format("inference failed: packed-model length exceeds the expected size: {} > {}",
                        decoded_bytes, decoded_bytes - 1));
}

TEST(VerifySeparationModel, MissingModelAndTwinAreNotFound) {
  // The digest and size are arbitrary, because the lookup fails before either is used.
  auto verified = verify_separation_model("/nonexistent/model.onnx", {}, std::string(64, 'a'), 1);
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error().message(), "model not found: /nonexistent/model.onnx");
}

TEST(VerifySeparationModel, CancellingStopsHashingAtTheNextBlock) {
  testing_support::TempDir dir;
  write_file(dir / "big.onnx", std::string(4 * kModelVerifyBlockBytes, 'x'));
  pcm::CancelToken token;
  SeparationRequest request;
  // The request gets a copy of the token, so this test relies on copies sharing one cancelled
  // state.
  request.cancel = token;
  // The first report, at 0.02, cancels the request, so hashing stops at its check ahead of the
  // first read. An integrity error would mean that the file had been hashed to the end.
  request.progress = [&](const SeparationProgress&) { token.cancel(); };
  auto verified = verify_separation_model(dir / "big.onnx", request, std::string(64, 'a'),
                                          4 * kModelVerifyBlockBytes);
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error().message(), "operation cancelled");
}

}  // namespace
