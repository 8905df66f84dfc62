/*
 * Calls the operations bound in scene data, preferring a live component over an entity in each
 * binding, then raises the listeners; the entity argument reaches component operations only.
 */
#include "platform/core/event.h"

#include "platform/core/entity.h"
#include "platform/core/registry.h"

namespace bh {

void WiredEvent::Invoke() const { Invoke(nullptr); }

void WiredEvent::Invoke(Entity* argument) const {
    // Copied: a binding may change this event.
    auto bindings = bindings_;
    for (const EventBinding& b : bindings) {
        if (Component* c = b.target.Get())
            TypeRegistry::CallOperation(*c, b.operation, b.argument, argument);
        else if (Entity* e = b.entity.Get())
            TypeRegistry::CallEntityOperation(*e, b.operation, b.argument);
    }
    listeners_.Raise();
}

}  // namespace bh
