// Linked into a copy of the sanitizer build of the program, never into the program itself: memory lost at its
// start, in our own code, which the leak check at its exit must report however the test's environment keeps the
// system's libraries, so that a fixture proves the end-to-end runs still catch a leak of ours.
#include <cstdlib>

namespace {

void* volatile lost = nullptr;

struct PlantedLeak {
  PlantedLeak() {
    lost = std::malloc(96);
    lost = nullptr;
  }
};

const PlantedLeak planted;

}  // namespace
