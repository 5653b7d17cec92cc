#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace telvari::sim {

// The supply of the board on a programmer's cable: the board's own, or the
// programmer's when it powers the target. A chip keeps its memories without
// power but nothing else: when its last supply goes it loses its programming
// session, its page buffers and the state of its programming interface, so
// every model of such a chip listens here.
class TTargetSupply {
public:
    TTargetSupply() = default;
    // The listeners hold their owners; a copy would call into the original.
    TTargetSupply(const TTargetSupply&) = delete;
    TTargetSupply& operator=(const TTargetSupply&) = delete;

    void SetSelfPowered(bool powered);
    // The level of the programmer's 'q' command; 0 is off.
    void SetProgrammerLevel(std::uint8_t level);
    std::uint8_t ProgrammerLevel() const { return level_; }
    bool Powered() const { return selfPowered_ || level_ != 0; }
    // Called each time the target goes from powered to unpowered.
    void WhenLost(std::function<void()> lost) { listeners_.push_back(std::move(lost)); }

private:
    void Change(bool selfPowered, std::uint8_t level);

    bool selfPowered_ = true;
    std::uint8_t level_ = 0;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace telvari::sim
