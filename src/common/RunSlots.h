#pragma once
#include <semaphore>

namespace varnek {

// Bounds how many routes run at once: a running route holds database attachments, which cost memory.
// The host takes a place around each route; a route that waits on an outside service (a relay, the print
// service, a machine's service) gives its place back for the length of the wait with TWaitOutside, so that
// slow outside services cannot hold every place.
class TRunSlots {
 public:
  explicit TRunSlots(int places);

  // Holds a place for the current thread while alive.
  class Place {
   public:
    explicit Place(TRunSlots& slots);
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

   private:
    TRunSlots& FSlots;
  };

 private:
  friend class TWaitOutside;
  std::counting_semaphore<4096> FFree;
};

// Gives the current thread's place back while alive (nothing when the thread holds none).
class TWaitOutside {
 public:
  TWaitOutside();
  ~TWaitOutside();
  TWaitOutside(const TWaitOutside&) = delete;
  TWaitOutside& operator=(const TWaitOutside&) = delete;

 private:
  TRunSlots* FGivenBack;
};

}  // namespace varnek
