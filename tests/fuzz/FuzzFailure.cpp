#include "io/Failure.h"
#include "FuzzSupport.h"

// The fuzzing build's end of a run: unwind to the fuzz target, which decides whether the
// failure was a legitimate refusal of its input.
void EndProcess(int status) {
  std::cout.flush();
  throw fuzz::ProcessEnd{status};
}
