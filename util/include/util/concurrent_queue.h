// Unbounded blocking FIFO with a closed state; the normal end signal of a consumer is
// util::concurrent_queue_closed_exception once the queue is closed and drained.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace util {

class concurrent_queue_closed_exception : public std::runtime_error {
public:
    concurrent_queue_closed_exception() : std::runtime_error("concurrent queue closed") {}
};

template <typename T>
class concurrent_queue {
public:
    concurrent_queue() = default;
    concurrent_queue(const concurrent_queue&) = delete;
    concurrent_queue& operator=(const concurrent_queue&) = delete;

    // Throws on a closed queue and stores nothing.
    void push(const T& value)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (closed_)
                throw concurrent_queue_closed_exception();
            elements_.push_back(value);
        }
        changed_.notify_one();
    }

    // Waits for an element; elements pushed before close() are still delivered.
    void pop(T& out)
    {
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return closed_ || !elements_.empty(); });
            if (elements_.empty())
                throw concurrent_queue_closed_exception();
            out = elements_.front();
            elements_.pop_front();
        }
        changed_.notify_one();
    }

    void close()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    void open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = false;
    }

    bool empty() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return elements_.empty();
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return elements_.size();
    }

    void clear()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            elements_.clear();
        }
        changed_.notify_one();
    }

    // Hands every queued element, front to back, to f under the lock; f must not call the queue.
    template <typename F>
    void consume_all(F f)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            while (!elements_.empty()) {
                T value = elements_.front();
                elements_.pop_front();
                f(value);
            }
        }
        changed_.notify_one();
    }

private:
    std::deque<T> elements_;
    bool closed_ = false;
    mutable std::mutex lock_;
    std::condition_variable changed_;
};

} // namespace util
