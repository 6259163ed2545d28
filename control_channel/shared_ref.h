// A process-wide holder of a shared object (a channel, a maintenance handle)
// that one thread may replace while another still uses the object it held:
// readers take their own reference, and the object it lets go of is released
// outside its lock.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace quarvel {

template <class T>
class SharedRef {
public:
    SharedRef() = default;
    SharedRef(const SharedRef&) = delete;
    SharedRef& operator=(const SharedRef&) = delete;

    SharedRef& operator=(std::shared_ptr<T> p) {
        std::shared_ptr<T> old;
        {
            std::lock_guard<std::mutex> lock(m_);
            old = std::exchange(p_, std::move(p));
        }
        return *this;  // old is released here, outside the lock
    }
    SharedRef& operator=(std::nullptr_t) { return *this = std::shared_ptr<T>(); }

    std::shared_ptr<T> get() const {
        std::lock_guard<std::mutex> lock(m_);
        return p_;
    }
    // The returned reference keeps the object alive for the whole expression.
    std::shared_ptr<T> operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    mutable std::mutex m_;
    std::shared_ptr<T> p_;
};

}  // namespace quarvel
