// Notifications.
//  - Event<Args...>: a multicast callback list. Raise calls the subscribers in
//    subscription order over the list as it was when the raise began, so subscribing or
//    unsubscribing during a raise is safe and takes effect from the next raise.
//  - WiredEvent: an event authored in scene data. It holds bindings to named operations
//    of components (optionally with one integer argument) and run-time listeners;
//    Invoke calls the bindings first, then the listeners. RemoveAllListeners removes only
//    the run-time listeners, as the game expects of its buttons. Invoke(entity) raises
//    it with an object, which bindings to operations taking an Entity* receive.
//
// Switching things on and off from scene data: every component answers "SetEnabled"
// (its own enabled flag) and "SetActive" (its entity's active flag), each with an integer,
// 0 off and any other value on, without its type registering them (a type's own
// operation of the same name wins). An entity is also a target by itself, for one that
// carries no component:
//   "onClick": [ { "target": "#/Barricade/NavObstacle", "op": "SetEnabled", "arg": 0 },
//                { "target": "#/UI/Tutorial/Step1/UiGroup", "op": "SetActive", "arg": 1 },
//                { "entity": "#/UI/Tutorial/Arrow", "op": "SetActive", "arg": 0 } ]
// A binding names a "target" (a component) or an "entity", never both; an entity answers
// "SetActive" only. Template copies remap either to the copy, as any other reference.
#pragma once

#include "platform/core/handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bh {

class Component;
class Entity;

template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;
    using Id = uint64_t;

    // The key lets a subscriber remove itself later without keeping the id (for
    // example `this`); the last subscription with that key goes first, like removing a
    // handler from a delegate.
    Id Subscribe(Fn fn, const void* key = nullptr) {
        auto next = std::make_shared<List>(subs_ ? *subs_ : List{});
        Id id = nextId_++;
        next->push_back({id, key, std::move(fn)});
        subs_ = std::move(next);
        return id;
    }
    void Unsubscribe(Id id) {
        RemoveIf([&](const Sub& s) { return s.id == id; });
    }
    void UnsubscribeKey(const void* key) {
        RemoveIf([&](const Sub& s) { return s.key == key; });
    }
    void Clear() { subs_.reset(); }
    size_t Count() const { return subs_ ? subs_->size() : 0; }
    bool Empty() const { return Count() == 0; }

    void Raise(Args... args) const {
        auto snapshot = subs_;
        if (!snapshot) return;
        for (const Sub& s : *snapshot) s.fn(args...);
    }
    void operator()(Args... args) const { Raise(args...); }

private:
    struct Sub {
        Id id;
        const void* key;
        Fn fn;
    };
    using List = std::vector<Sub>;
    template <class P>
    void RemoveIf(P pred) {
        if (!subs_) return;
        for (size_t i = subs_->size(); i-- > 0;) {
            if (pred((*subs_)[i])) {
                auto next = std::make_shared<List>(*subs_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                subs_ = std::move(next);
                return;
            }
        }
    }
    std::shared_ptr<const List> subs_;
    Id nextId_ = 1;
};

struct EventBinding {
    Handle<Component> target;
    std::string operation;
    std::optional<int> argument;
    // Set instead of `target` for a binding to an entity's own operation.
    Handle<Entity> entity{};
};

class WiredEvent {
public:
    void AddBinding(EventBinding b) { bindings_.push_back(std::move(b)); }
    const std::vector<EventBinding>& bindings() const { return bindings_; }
    std::vector<EventBinding>& bindings() { return bindings_; }

    Event<>::Id AddListener(std::function<void()> fn, const void* key = nullptr) { return listeners_.Subscribe(std::move(fn), key); }
    void RemoveListener(Event<>::Id id) { listeners_.Unsubscribe(id); }
    void RemoveListenerKey(const void* key) { listeners_.UnsubscribeKey(key); }
    void RemoveAllListeners() { listeners_.Clear(); }
    size_t ListenerCount() const { return listeners_.Count(); }

    // Bindings whose target is gone are skipped; an unknown operation logs a warning.
    void Invoke() const;
    // Raised with an object: bindings to operations on an entity get `argument`, the
    // others their own stored argument; then the listeners, as above.
    void Invoke(Entity* argument) const;

private:
    std::vector<EventBinding> bindings_;
    Event<> listeners_;
};

}  // namespace bh
