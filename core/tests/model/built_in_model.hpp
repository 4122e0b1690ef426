#pragma once
// The program's own gating model and marker vocabulary, for the tests that read them: a test that
// cannot have them fails with the reason they could not be loaded.

#include <stdexcept>

#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/bundle.hpp"

namespace morvantix::model::testing {

inline const ModelBundle& built_in() {
  const auto& b = bundle::get();
  if (!b) throw std::runtime_error(b.error());
  return *b;
}

inline const marker_vocab::MarkerVocabulary& vocabulary() {
  const auto& v = marker_vocab::vocabulary();
  if (!v) throw std::runtime_error(v.error());
  return *v;
}

}  // namespace morvantix::model::testing
