/*
 * Tracks the database work of one thread so another thread can cancel it. BeginOnThisThread stores
 * a new object in a thread_local slot, and database code registers attachments with Add and
 * Remove. Cancel, from any thread, sets the flag, aborts each held attachment's operation and
 * collects the pool's idle attachments for the same name and key. EndOnThisThread marks the work
 * ended and detaches them. One mutex guards all state.
 */
#include "db/CancellableWork.h"

#include <ibase.h>

#include <algorithm>

#include "db/ConnectionPool.h"
#include "db/FbApi.h"

namespace varnek::db {

namespace {
thread_local std::shared_ptr<CancellableWork> t_current;
}  // namespace

std::shared_ptr<CancellableWork> CancellableWork::BeginOnThisThread() {
  t_current = std::make_shared<CancellableWork>();
  return t_current;
}

void CancellableWork::EndOnThisThread() {
  // Moving empties the thread's slot, so Current returns null afterwards.
  std::shared_ptr<CancellableWork> work = std::move(t_current);
  if (!work) return;
  std::vector<Firebird::IAttachment*> retired;
  {
    std::lock_guard lock(work->mutex_);
    work->ended_ = true;
    retired.swap(work->retired_);
  }
  // Detached outside the lock, so pool calls never run while the mutex is held.
  for (Firebird::IAttachment* attachment : retired) ConnectionPool::Detach(attachment);
}

std::shared_ptr<CancellableWork> CancellableWork::Current() { return t_current; }

void CancellableWork::Cancel() {
  std::lock_guard lock(mutex_);
  // A second call, or one after the work ended, does nothing.
  if (ended_ || cancelled_) return;
  cancelled_ = true;
  for (const Held& held : held_) {
    fb::Status status;
    // fb_cancel_raise asks the server to abort the statement running on that attachment.
    held.attachment->cancelOperation(&status, fb_cancel_raise);
    std::vector<Firebird::IAttachment*> idle = held.pool->TakeIdle(held.name, held.key);
    retired_.insert(retired_.end(), idle.begin(), idle.end());
  }
}

bool CancellableWork::Cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void CancellableWork::Add(Held held) {
  std::lock_guard lock(mutex_);
  held_.push_back(std::move(held));
}

bool CancellableWork::Remove(Firebird::IAttachment* attachment) {
  std::lock_guard lock(mutex_);
  std::erase_if(held_, [attachment](const Held& held) { return held.attachment == attachment; });
  // Tells the caller whether the work is still uncancelled when the attachment is released.
  return !cancelled_;
}

}  // namespace varnek::db
