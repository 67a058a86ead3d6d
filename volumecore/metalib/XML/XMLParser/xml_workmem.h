// The parser's one door to the work pool: buffers of strings, plain blocks and the recovery frame
// of a parse entry.
#pragma once

#include <cstddef>
#include <type_traits>

namespace xmlwork {

// A buffer of at least size bytes (the 128-byte pool when size is 128); never null: exhaustion
// resumes the current recovery point.
void* GetBuffer(std::size_t size);
// Returns a buffer of the given capacity to where it came from.
void ReleaseBuffer(void* buffer, std::size_t capacity);
// A string object of the string-object pool; never null.
void* GetStringObject(std::size_t size);
void ReleaseStringObject(void* object);

// Runs body(context) inside a registered recovery point. While it runs, objects of the work pool
// are reclaimable when reclaimable is true, kept otherwise; the secure flag is set again on the
// way out. Answers false when the work memory ran out inside body (the point was resumed with -1
// and popped).
bool RunRecoverable(void (*body)(void*), void* context, bool reclaimable);

template <class F>
bool Recoverable(F&& body, bool reclaimable) {
  using Body = std::remove_reference_t<F>;
  return RunRecoverable([](void* f) { (*static_cast<Body*>(f))(); }, &body, reclaimable);
}

// Resumes the next outer recovery point with -1 when there is one; returns when there is none.
void PassOutward();

}  // namespace xmlwork
