#pragma once
// The program's stop, as the analysis core sees it. The application raises it once when it is
// ending (it is never lowered); a long computation looks at it between its chunks and returns
// early with a failure of kStoppedText, so that the work still running at exit ends within the
// stop's limit and no half result is taken for a whole one.

#include "core/common/error.hpp"

namespace morvantix {

void raise_program_stop();
bool program_stopping();

// The failure of a computation that returned at the program's stop.
inline constexpr const char* kStoppedText = "the program is stopping: the computation was left unfinished";
inline CoreError stopped_error() { return CoreError::other(kStoppedText); }

}  // namespace morvantix
