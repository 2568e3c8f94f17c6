/*
 * Places are semaphore permits, clamped to 1-4096; Place records its semaphore per thread so that
 * TWaitOutside can find it.
 */
#include "common/RunSlots.h"

#include <algorithm>

namespace varnek {

namespace {
thread_local TRunSlots* tHeld = nullptr;
}

TRunSlots::TRunSlots(int places) : FFree(std::clamp(places, 1, 4096)) {}

TRunSlots::Place::Place(TRunSlots& slots) : FSlots(slots) {
  FSlots.FFree.acquire();
  tHeld = &FSlots;
}

TRunSlots::Place::~Place() {
  tHeld = nullptr;
  FSlots.FFree.release();
}

// The destructor takes the place back, so it may block until another route frees one.
TWaitOutside::TWaitOutside() : FGivenBack(tHeld) {
  if (FGivenBack) FGivenBack->FFree.release();
}

TWaitOutside::~TWaitOutside() {
  if (FGivenBack) FGivenBack->FFree.acquire();
}

}  // namespace varnek
