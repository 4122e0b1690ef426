#pragma once
// The process-wide built-in vocabulary, for tests that use it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/marker_vocab/vocabulary.hpp"

namespace morvantix::marker_vocab::testing {

inline const MarkerVocabulary& built_in() {
  const auto& outcome = vocabulary();
  if (!outcome) {
    ADD_FAILURE() << outcome.error();
    std::abort();
  }
  return *outcome;
}

}  // namespace morvantix::marker_vocab::testing
