#include "sim/target/TargetSupply.h"

namespace telvari::sim {

void TTargetSupply::SetSelfPowered(bool powered) { Change(powered, level_); }

void TTargetSupply::SetProgrammerLevel(std::uint8_t level) { Change(selfPowered_, level); }

void TTargetSupply::Change(bool selfPowered, std::uint8_t level) {
    const bool was = Powered();
    selfPowered_ = selfPowered;
    level_ = level;
    if (was && !Powered())
        for (const auto& lost : listeners_) lost();
}

}  // namespace telvari::sim
