// Handles: the only way one entity or component refers to another across frames.
// Every Entity and Component owns an Anchor; destruction clears it, so a Handle reads
// as absent from then on. A Handle keeps the anchor, never the object, alive. Handles
// copy cheaply and compare by the object they were made from.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace bh {

class Object;

struct Anchor {
    Object* object = nullptr;
};
using AnchorPtr = std::shared_ptr<Anchor>;

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    // Any object that exposes anchor() (entities, components, transforms).
    template <class U>
    Handle(U* object) {  // NOLINT: implicit on purpose, like a reference assignment
        if (object) {
            anchor_ = object->anchor();
            ptr_ = object;
        }
    }
    template <class U>
    Handle(const Handle<U>& other) : anchor_(other.anchor_), ptr_(other.ptr_) {}

    T* Get() const { return anchor_ && anchor_->object ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsAlive() const { return Get() != nullptr; }
    // True for a handle that was set and whose object is gone.
    bool IsDestroyed() const { return anchor_ && !anchor_->object; }
    void Reset() { anchor_.reset(); ptr_ = nullptr; }

    // Equal when both point at the same object, or both read as absent.
    template <class U>
    bool operator==(const Handle<U>& o) const {
        const void* a = Get();
        const void* b = o.Get();
        return a == b;
    }
    template <class U>
    bool operator==(const U* o) const { return static_cast<const void*>(Get()) == static_cast<const void*>(o); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    // The raw pointer it was made from, even after destruction: only for identity
    // (map keys), never for access.
    const void* Identity() const { return ptr_; }

private:
    template <class U>
    friend class Handle;
    AnchorPtr anchor_;
    T* ptr_ = nullptr;
};

// Casts the object behind a handle to another type (null when it is not one).
template <class To, class From>
Handle<To> HandleCast(const Handle<From>& h) {
    return Handle<To>(dynamic_cast<To*>(h.Get()));
}

}  // namespace bh

template <class T>
struct std::hash<bh::Handle<T>> {
    std::size_t operator()(const bh::Handle<T>& h) const noexcept { return std::hash<const void*>()(h.Identity()); }
};
