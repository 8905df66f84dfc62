#include "platform/core/event.h"

#include "platform/core/entity.h"
#include "platform/core/registry.h"

namespace bh {

void WiredEvent::Invoke() const { Invoke(nullptr); }

void WiredEvent::Invoke(Entity* argument) const {
    // Copied: a binding may change this event.
    auto bindings = bindings_;
    for (const EventBinding& b : bindings) {
        Component* c = b.target.Get();
        if (!c) continue;
        TypeRegistry::CallOperation(*c, b.operation, b.argument, argument);
    }
    listeners_.Raise();
}

}  // namespace bh
