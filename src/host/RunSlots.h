#pragma once
#include <semaphore>

namespace varnek::host {

// Bounds how many routes run at once: a running route holds database attachments, which cost memory.
// The host takes a place around each route; a route that waits on an outside service (a relay, the print
// service, a machine's service) gives its place back for the length of the wait (the HTTP layer's outside-wait
// hooks call GiveBackCurrent and RetakeCurrent), so that slow outside services cannot hold every place.
class RunSlots {
 public:
  explicit RunSlots(int places);

  // Holds a place for the current thread while alive.
  class Place {
   public:
    explicit Place(RunSlots& slots);
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

   private:
    RunSlots& slots_;
  };

  // The current thread's place, given back and taken again (nothing when the thread holds none).
  static void GiveBackCurrent();
  static void RetakeCurrent();

 private:
  std::counting_semaphore<4096> free_;
};

}  // namespace varnek::host
