#include "platform/input/world_tap.h"

#include "platform/core/registry.h"

namespace bh {

void WorldTap::OnEnabled() { world().Service<WorldTapService>().Register(*this); }
void WorldTap::OnDisabled() { world().Service<WorldTapService>().Unregister(*this); }

void WorldTapService::Register(WorldTap& tap) { taps_.push_back(&tap); }
void WorldTapService::Unregister(WorldTap& tap) { std::erase(taps_, &tap); }
WorldTap* WorldTapService::TapAt(const Vec2&) const { return nullptr; }
void WorldTapService::OnPhase(ServicePhase) {}

BH_REGISTER_COMPONENT(WorldTap, "WorldTap") { r.Field("onTap", &WorldTap::onTap); }

}  // namespace bh
