#include "sim/updi/UpdiFirmware.h"

#include <algorithm>

#include "core/Device.h"
#include "sim/isp/IspTargets.h"

namespace telvari::sim {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t GeneratorProbe = 0xA3;
constexpr std::uint8_t GeneratorFitted = 0x8D;
constexpr std::uint8_t OptionPulse12V = 0x02;
constexpr std::uint8_t OptionErase = 0x08;
// A page write outside the memory its command names.
constexpr std::uint8_t CodeBadAddress = 'A';

std::uint32_t Address24(const std::vector<std::uint8_t>& a, std::size_t at) {
    return a[at] | (a[at + 1] << 8) | (static_cast<std::uint32_t>(a[at + 2]) << 16);
}

}  // namespace

TUpdiFirmware::TUpdiFirmware(TUpdiTargetSpec target) : target_(std::move(target)) {
    supply_.WhenLost([this] { target_.PowerLost(); });
}

int TUpdiFirmware::HeaderLength(std::uint8_t command) const {
    switch (command) {
        case GeneratorProbe: case 'e': case '=': case 'N': case 'r':
        case 'S': case 'V': case 'v': case ':': case ';': case 'Z': case 'R': case '+':
            return 0;
        case 'q':
            return 1;
        case 'x': case 'i':
            return 2;
        case 'n': case '(': case ')':
            return 4;
        case 'y': case 'h':
            return 5;
        case 'Y': case 'H':
            return 6;
        default:
            return -1;
    }
}

void TUpdiFirmware::OnReset() {
    TCommandFirmware::OnReset();
    target_.Leave();
}

std::size_t TUpdiFirmware::Announced() const {
    if (command_ == ')') return args_[3];
    if (command_ == 'Y' || command_ == 'H') return args_[0] | (args_[1] << 8);
    return 0;
}

void TUpdiFirmware::Answer(std::vector<std::uint8_t>& reply) {
    std::vector<std::uint8_t> answer;
    if (!activeFault_) {
        answer = Execute();
    } else {
        switch (fault_.FaultKind) {
            case TFirmwareFault::Kind::ErrorCode:
                answer = {'?', fault_.Value};
                break;
            case TFirmwareFault::Kind::WrongFirstByte:
                answer = Execute();
                if (!answer.empty()) answer.back() = fault_.Value;
                break;
            case TFirmwareFault::Kind::Silence:
                Execute();
                break;
            case TFirmwareFault::Kind::ShortRead:
                answer = Execute();
                answer.resize(answer.size() - std::min<std::size_t>(fault_.Value, answer.size()));
                break;
        }
    }
    reply.insert(reply.end(), answer.begin(), answer.end());
}

std::vector<std::uint8_t> TUpdiFirmware::Enter() {
    const bool pulse = (options_ & OptionPulse12V) != 0 && generator_;
    if (!Powered() || absent_ || (needs12V_ && !pulse)) return {'?', 'C'};
    // The erase key is taken even by a locked device, and opens it.
    if ((options_ & OptionErase) != 0) {
        target_.ChipErase();
        ++chipErases_;
    }
    if (target_.Locked()) return {'?', 'L'};
    target_.Enter();
    return {CR};
}

std::vector<std::uint8_t> TUpdiFirmware::Execute() {
    const auto& a = args_;
    switch (command_) {
        case 'S': return {'R', 'I', 'Z', 'U', 'V', 'U', 'D', 'U', 'R', CR};
        case 'V': return {0x03, 0x73, CR};
        case 'v': return {2, 1, CR};
        case ':': case ';': case 'Z': return {CR};
        case GeneratorProbe: return {generator_ ? GeneratorFitted : std::uint8_t{0}, CR};
        case 'x':
            speed_ = a[0];
            options_ = a[1];
            return {CR};
        case 'q':
            supply_.SetProgrammerLevel(a[0]);
            return {CR};
        case 'r': return Powered() ? std::vector<std::uint8_t>{CR} : std::vector<std::uint8_t>{'?', '-'};
        case 'e': return Enter();
        case '=':
            target_.Leave();
            return {CR};
        case 'R': case '+': return {};
        default: break;
    }
    // A chip out of its programming session does not answer on the UPDI pin.
    if (!target_.InProgrammingMode()) return {'?', 'C'};
    return ExecuteMemory();
}

std::vector<std::uint8_t> TUpdiFirmware::ExecuteMemory() {
    const auto& a = args_;
    const auto readBack = [this](std::uint32_t address, std::size_t count) {
        std::vector<std::uint8_t> answer;
        answer.reserve(count + 1);
        for (std::size_t i = 0; i < count; ++i) answer.push_back(target_.Read(address + static_cast<std::uint32_t>(i)));
        answer.push_back(CR);
        return answer;
    };
    const auto done = [](bool ok) { return ok ? std::vector<std::uint8_t>{CR} : std::vector<std::uint8_t>{'?', CodeBadAddress}; };
    switch (command_) {
        case 'N':
            target_.ChipErase();
            ++chipErases_;
            return {CR};
        case 'n': return done(a[3] == 0x08 && target_.ErasePage(Address24(a, 0)));
        case 'i': return readBack(a[0] | (a[1] << 8), 3);
        case '(': return readBack(Address24(a, 0), a[3]);
        case ')': return done(target_.WriteFuses(Address24(a, 0), {a.begin() + 4, a.end()}));
        case 'y': case 'h': return readBack(Address24(a, 2), a[0] | (a[1] << 8));
        case 'Y': case 'H': {
            const std::uint32_t address = Address24(a, 2);
            const std::vector<std::uint8_t> data(a.begin() + 6, a.end());
            // "Y" writes Flash, "H" the other memories.
            if (target_.InFlash(address, static_cast<std::uint32_t>(data.size())) != (command_ == 'Y'))
                return done(false);
            return done(target_.WritePage(address, a[5], data));
        }
        default: return {};
    }
}

std::shared_ptr<TFirmwareModel> MakeUpdiFirmware(const std::string& deviceName) {
    const TDevice* device = FindSimDevice(deviceName);
    if (device == nullptr) return nullptr;
    auto firmware = std::make_shared<TUpdiFirmware>(UpdiTargetSpecFromDevice(*device));
    firmware->SetTargetAbsent((device->ModeMask & ModeUpdi) == 0);
    return firmware;
}

}  // namespace telvari::sim
