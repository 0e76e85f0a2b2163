#pragma once
// The view checks of testing/plugin/view_checks.h as one typed suite (named without a namespace, as
// INSTANTIATE_TYPED_TEST_SUITE_P needs it) over a shell's view fixture, which holds
// `view` (a fresh view of the real editor), `log` (a std::shared_ptr<FrameLog> its
// frames write) and `frame_surface_mode()` (its bridge's), and names `kSizes` and
// `kThreadPrefix`. A shell instantiates it:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Dovrel, EditorViewChecks, ViewFixture);

#include <gtest/gtest.h>

#include "testing/plugin/view_checks.h"

template <class Fixture>
class EditorViewChecks : public Fixture {};

TYPED_TEST_SUITE_P(EditorViewChecks);

TYPED_TEST_P(EditorViewChecks, SizesFollowTheScaleAndTheConstraint) {
  plugin_testing::expect_sizes_follow_the_scale(this->view, TypeParam::kSizes);
}

TYPED_TEST_P(EditorViewChecks, AnswersItsPlatformTypesExactlyAndRefusesBadAttaches) {
  plugin_testing::expect_platform_types_and_refused_attaches(
      this->view, TypeParam::kSizes, [this] { return this->frame_surface_mode(); });
}

TYPED_TEST_P(EditorViewChecks, EditorThreadFollowsTheViewsMessagesUnderItsOwnName) {
  plugin_testing::expect_editor_thread_named(this->view, *this->log, TypeParam::kThreadPrefix);
}

REGISTER_TYPED_TEST_SUITE_P(EditorViewChecks, SizesFollowTheScaleAndTheConstraint,
                            AnswersItsPlatformTypesExactlyAndRefusesBadAttaches,
                            EditorThreadFollowsTheViewsMessagesUnderItsOwnName);
