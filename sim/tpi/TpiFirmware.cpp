#include "sim/tpi/TpiFirmware.h"

#include <algorithm>
#include <utility>

namespace telvari::sim {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t GeneratorProbe = 0xA3;
constexpr std::uint8_t GeneratorFitted = 0x8D;
constexpr std::uint8_t Pulse12VOption = 0x02;

bool Reads(std::uint8_t command) {
    return command == GeneratorProbe || command == '%' || command == '{' || command == 'm';
}

}  // namespace

TTpiFirmware::TTpiFirmware(TTpiTargetSpec target) : target_(std::move(target)) {
    supply_.WhenLost([this] { target_.PowerLost(); });
}

int TTpiFirmware::HeaderLength(std::uint8_t command) const {
    switch (command) {
        case GeneratorProbe: case '<': case '>': case '%': case 'r':
        case 'S': case 'V': case 'v': case ':': case ';': case 'R': case '+':
            return 0;
        case 'q':
            return 1;
        case 'x':
            return 2;
        case '&': case '$': case '{': case '}':
            return 3;
        case 'M': case 'm':
            return 4;
        default:
            return -1;
    }
}

void TTpiFirmware::OnReset() {
    TCommandFirmware::OnReset();
    target_.Leave();
}

std::size_t TTpiFirmware::Announced() const {
    if (command_ == '}') return args_[2];
    if (command_ == 'M') return Word(0);
    return 0;
}

std::uint16_t TTpiFirmware::Word(std::size_t at) const {
    return static_cast<std::uint16_t>(args_[at] | (args_[at + 1] << 8));
}

void TTpiFirmware::Answer(std::vector<std::uint8_t>& reply) {
    const bool refused = activeFault_ && fault_.FaultKind == TFirmwareFault::Kind::ErrorCode;
    TAnswer answer = refused && !Reads(command_) ? TAnswer{} : Execute();
    if (activeFault_) {
        switch (fault_.FaultKind) {
            case TFirmwareFault::Kind::ErrorCode:
                answer.Reply = {'?', fault_.Value};
                break;
            case TFirmwareFault::Kind::WrongFirstByte:
                if (!answer.Reply.empty()) answer.Reply.front() = fault_.Value;
                break;
            case TFirmwareFault::Kind::Silence:
                answer = {};
                break;
            case TFirmwareFault::Kind::ShortRead:
                break;
        }
    }
    std::vector<std::uint8_t> bytes = std::move(answer.Data);
    bytes.insert(bytes.end(), answer.Reply.begin(), answer.Reply.end());
    if (activeFault_ && fault_.FaultKind == TFirmwareFault::Kind::ShortRead)
        bytes.resize(bytes.size() - std::min<std::size_t>(fault_.Value, bytes.size()));
    reply.insert(reply.end(), bytes.begin(), bytes.end());
}

TTpiFirmware::TAnswer TTpiFirmware::Read(std::uint16_t address, std::size_t count) {
    TAnswer answer;
    const bool reached = target_.InProgrammingMode();
    for (std::size_t i = 0; i < count; ++i)
        answer.Data.push_back(reached ? target_.Load(static_cast<std::uint16_t>(address + i)) : 0xFF);
    answer.Reply = reached ? std::vector<std::uint8_t>{CR} : std::vector<std::uint8_t>{'?', 'C'};
    return answer;
}

TTpiFirmware::TAnswer TTpiFirmware::Enter() {
    const bool highVoltage = (option_ & Pulse12VOption) != 0 && generator_;
    if (!Powered() || !target_.Enter(highVoltage)) return {{}, {'?', 'C'}};
    // The firmware looks at the lock bits itself and keeps the target in
    // programming mode, so that a chip erase can follow.
    if (target_.Locked()) return {{}, {'?', 'L'}};
    return {{}, {CR}};
}

TTpiFirmware::TAnswer TTpiFirmware::RunNvmCommand(std::uint16_t address, std::uint8_t command) {
    if (!target_.InProgrammingMode()) return {{}, {'?', 'C'}};
    target_.SetNvmCommand(command);
    target_.Store(address, 0xFF);
    target_.SetNvmCommand(NvmNoOperation);
    return {{}, {CR}};
}

TTpiFirmware::TAnswer TTpiFirmware::WriteData(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    if (!target_.InProgrammingMode()) return {{}, {'?', 'C'}};
    // The configuration byte gets back to 1s only through a section erase, so
    // the firmware erases its section before writing it.
    if (address == TpiConfigSection) RunNvmCommand(address, NvmSectionErase);
    target_.SetNvmCommand(NvmWordWrite);
    for (std::size_t i = 0; i < bytes.size(); ++i) target_.Store(static_cast<std::uint16_t>(address + i), bytes[i]);
    target_.SetNvmCommand(NvmNoOperation);
    return {{}, {CR}};
}

TTpiFirmware::TAnswer TTpiFirmware::Execute() {
    const auto& a = args_;
    switch (command_) {
        case 'S': {
            TAnswer answer{{identification_.begin(), identification_.end()}, {CR}};
            return answer;
        }
        case 'V':
            return {{static_cast<std::uint8_t>(version_ >> 8), static_cast<std::uint8_t>(version_)}, {CR}};
        case 'v':
            return {{2, 1}, {CR}};
        case GeneratorProbe:
            return {{generator_ ? GeneratorFitted : std::uint8_t{0x00}}, {CR}};
        case 'x':
            speed_ = a[0];
            option_ = a[1];
            return {{}, {CR}};
        case '<':
            return Enter();
        case '>':
            target_.Leave();
            return {{}, {CR}};
        case '&':
            // The address counts from the start of the Flash, where the erase's dummy write goes.
            return RunNvmCommand(static_cast<std::uint16_t>(TpiFlashStart + Word(0)), a[2]);
        case '$':
            return RunNvmCommand(Word(0), a[2]);
        case '%':
            return Read(TpiDeviceIdSection, 3);
        case '{':
            return Read(Word(0), a[2]);
        case '}':
            return WriteData(Word(0), std::span<const std::uint8_t>(a).subspan(3));
        case 'M':
            return WriteData(Word(2), std::span<const std::uint8_t>(a).subspan(4));
        case 'm':
            return Read(Word(2), Word(0));
        case 'q':
            supply_.SetProgrammerLevel(a[0]);
            return {{}, {CR}};
        case 'r':
            return {{}, Powered() ? std::vector<std::uint8_t>{CR} : std::vector<std::uint8_t>{'?', '-'}};
        case ':':
        case ';':
            return {{}, {CR}};
        default:
            // 'R' and '+' are answered by nobody.
            return {};
    }
}

}  // namespace telvari::sim
