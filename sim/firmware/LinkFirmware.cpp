#include "sim/firmware/LinkFirmware.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/isp/IspTargets.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"

namespace telvari::sim {

namespace {

// The firmwares behind one programmer, in the order that picks who answers a
// shared command none of them has claimed.
enum TLink : unsigned { Isp, Updi, Tpi, Jtag, LinkCount };

using TLinks = unsigned;
constexpr TLinks Knows(TLink link) { return 1u << link; }
constexpr TLinks AllLinks = (1u << LinkCount) - 1;

constexpr std::uint8_t GeneratorProbe = 0xA3;

// Commands that more than one firmware knows, each with the same argument
// bytes everywhere, so their ends can be found before anyone has claimed the
// programmer.
struct TSharedCommand {
    std::uint8_t Letter;
    std::uint8_t Arguments;
    TLinks Links;
};

constexpr TSharedCommand SharedCommands[] = {
    {'S', 0, AllLinks},
    {'V', 0, AllLinks},
    {'v', 0, AllLinks},
    {'r', 0, AllLinks},
    {':', 0, AllLinks},
    {';', 0, AllLinks},
    {'R', 0, AllLinks},
    {'+', 0, AllLinks},
    {'q', 1, AllLinks},
    {'Z', 0, Knows(Isp) | Knows(Updi)},
    {'x', 2, Knows(Tpi) | Knows(Updi)},
    {GeneratorProbe, 0, Knows(Tpi) | Knows(Updi)},
    // The parameter commands the JTAG firmware answers as the ISP firmware does.
    {'T', 4, Knows(Isp) | Knows(Jtag)},
    {'O', 3, Knows(Isp) | Knows(Jtag)},
    {'X', 2, Knows(Isp) | Knows(Jtag)},
    {'k', 1, Knows(Isp) | Knows(Jtag)},
};

// The letters only one firmware knows: the first of them after a reset tells
// which kind is driving the programmer.
struct TClaim {
    TLink Link;
    std::string_view Letters;
};

constexpr TClaim Claims[] = {
    {Isp, "PpEzAbBQGgsFfLlKI"},
    {Updi, "e=NinYHyh()"},
    {Tpi, "<>%&${}Mm"},
    {Jtag, "#*0W23456789"},
};

const TSharedCommand* SharedCommand(std::uint8_t letter) {
    const auto found = std::find_if(std::begin(SharedCommands), std::end(SharedCommands),
                                    [letter](const TSharedCommand& command) { return command.Letter == letter; });
    return found == std::end(SharedCommands) ? nullptr : found;
}

const TClaim* ClaimOf(std::uint8_t letter) {
    const auto found = std::find_if(std::begin(Claims), std::end(Claims), [letter](const TClaim& claim) {
        return claim.Letters.find(static_cast<char>(letter)) != std::string_view::npos;
    });
    return found == std::end(Claims) ? nullptr : found;
}

using TFirmwareMaker = std::shared_ptr<TFirmwareModel> (*)(const std::string& deviceName);

constexpr std::array<TFirmwareMaker, LinkCount> Makers = {MakeIspFirmware, MakeUpdiFirmware, MakeTpiFirmware,
                                                          MakeJtagFirmware};

class TLinkFirmware final : public TFirmwareModel {
public:
    explicit TLinkFirmware(std::string deviceName) : deviceName_(std::move(deviceName)) {}

    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        std::size_t at = 0;
        for (; !claimed_ && at < data.size(); ++at) {
            const std::uint8_t byte = data[at];
            if (!pending_.empty()) {
                pending_.push_back(byte);
                if (--need_ == 0) RunShared(reply);
            } else if (const TClaim* claim = ClaimOf(byte)) {
                current_ = claim->Link;
                claimed_ = true;
                break;
            } else if (const TSharedCommand* shared = SharedCommand(byte)) {
                pending_.push_back(byte);
                need_ = shared->Arguments;
                if (need_ == 0) RunShared(reply);
            }
            // Any other byte is no command of any firmware, and each of them drops it too.
        }
        if (at == data.size()) return;
        if (TFirmwareModel* firmware = Firmware(current_)) firmware->OnWrite(data.subspan(at), reply);
    }

    void OnReset() override {
        claimed_ = false;
        pending_.clear();
        need_ = 0;
        for (const auto& firmware : firmware_)
            if (firmware) firmware->OnReset();
    }

private:
    TFirmwareModel* Firmware(TLink link) {
        if (!made_[link]) {
            firmware_[link] = Makers[link](deviceName_);
            made_[link] = true;
        }
        return firmware_[link].get();
    }

    // Every firmware that knows the command takes it, so that each holds the
    // power, clock and options the host set whichever of them claims the
    // programmer next; the one that had it last answers, or the first that knows it.
    void RunShared(std::vector<std::uint8_t>& reply) {
        const TLinks links = SharedCommand(pending_.front())->Links;
        const unsigned answering = (links & Knows(current_)) ? current_ : std::countr_zero(links);
        for (unsigned link = 0; link < LinkCount; ++link) {
            if ((links & Knows(static_cast<TLink>(link))) == 0) continue;
            TFirmwareModel* firmware = Firmware(static_cast<TLink>(link));
            if (!firmware) continue;
            std::vector<std::uint8_t> unheard;
            firmware->OnWrite(pending_, link == answering ? reply : unheard);
        }
        pending_.clear();
    }

    std::string deviceName_;
    std::array<std::shared_ptr<TFirmwareModel>, LinkCount> firmware_;
    std::array<bool, LinkCount> made_{};
    TLink current_ = Isp;
    bool claimed_ = false;
    // A shared command still waiting for its argument bytes.
    std::vector<std::uint8_t> pending_;
    std::size_t need_ = 0;
};

}  // namespace

std::shared_ptr<TFirmwareModel> MakeLinkFirmware(const std::string& deviceName) {
    return std::make_shared<TLinkFirmware>(deviceName);
}

}  // namespace telvari::sim
