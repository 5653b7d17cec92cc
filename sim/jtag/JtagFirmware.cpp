#include "sim/jtag/JtagFirmware.h"

#include <algorithm>
#include <utility>

#include "core/TextHelpers.h"
#include "sim/isp/IspTargets.h"

namespace telvari::sim {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint32_t AtmelManufacturer = 0x01F;
constexpr unsigned FeatureExactPageRead = 14;
constexpr std::uint8_t IrProgCommands = 5;
constexpr std::uint8_t IrPageLoad = 6;
constexpr std::uint8_t IrPageRead = 7;
constexpr int EepromBlock = 64;
constexpr int EepromWriteBytes = 4;
// Status reads the firmware spends on one page or EEPROM write before it gives up.
constexpr int WritePollLimit = 100;
// Bit 9 of a 15-bit status read, in the second byte packed from the top.
constexpr std::uint8_t WriteDoneInSecondByte = 0x04;

std::uint16_t Word(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint16_t>((high << 8) | low); }

// Answers read without the reply convention: their first byte is the one a fault spoils.
bool BareAnswer(std::uint8_t command) { return command == 'v' || command == 'r'; }

}  // namespace

TJtagFirmware::TJtagFirmware(TJtagTargetSpec target) : link_(target.Memory), target_(target, link_.Target()) {
    link_.Supply().WhenLost([this] { target_.PowerLost(); });
}

void TJtagFirmware::OnReset() {
    link_.OnReset();
    command_ = 0;
    args_.clear();
    activeFault_ = false;
}

void TJtagFirmware::OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) {
    for (std::uint8_t byte : data) Feed(byte, reply);
}

int TJtagFirmware::ArgumentCount() const {
    const auto& a = args_;
    switch (command_) {
        case 'S': case 'V': case 'v': case 'r': case ':': case ';': case 'R': case '+':
        case '#': case '*': case '0': case '9':
            return 0;
        case 'q': case 'k': case '3':
            return 1;
        case 'X': case 'W': case '2': case '5':
            return 2;
        case 'O':
            return 3;
        case 'T':
            return 4;
        case '8':
            return 2 + EepromWriteBytes;
        case '6':
            return 5;
        case '4':
            return a.size() < 2 ? 2 : 2 + Word(a[0], a[1]) + 2;
        case '7':
            return a.size() < 5 ? 5 : 5 + Word(a[3], a[4]);
        default:
            return -1;
    }
}

void TJtagFirmware::Feed(std::uint8_t byte, std::vector<std::uint8_t>& reply) {
    if (command_ == 0) {
        command_ = byte;
        args_.clear();
        // Unknown bytes are dropped without an answer, so that stray bytes
        // cannot leave anything in the receive queue.
        if (ArgumentCount() < 0) {
            command_ = 0;
            return;
        }
        auto found = faults_.find(byte);
        activeFault_ = found != faults_.end();
        if (activeFault_) {
            fault_ = found->second;
            if (found->second.Times > 0 && --found->second.Times == 0) faults_.erase(found);
        }
    } else {
        args_.push_back(byte);
    }
    if (static_cast<int>(args_.size()) == ArgumentCount()) Complete(reply);
}

void TJtagFirmware::Complete(std::vector<std::uint8_t>& reply) {
    const bool refused = activeFault_ && fault_.FaultKind == TFirmwareFault::Kind::ErrorCode;
    std::vector<std::uint8_t> answer = refused ? std::vector<std::uint8_t>{} : Execute();
    if (activeFault_) fault_.Apply(BareAnswer(command_), answer);
    reply.insert(reply.end(), answer.begin(), answer.end());
    command_ = 0;
    args_.clear();
    activeFault_ = false;
}

bool TJtagFirmware::Clock(bool tms, bool tdi) {
    // An unpowered target neither moves nor drives TDO; the pull-up reads high.
    return Powered() ? target_.Clock(tms, tdi) : true;
}

void TJtagFirmware::Tms(std::initializer_list<bool> levels) {
    for (bool level : levels) Clock(level);
}

void TJtagFirmware::ShiftIR(std::uint8_t instruction) {
    Tms({true, true, false, false});
    for (int bit = 0; bit < 4; ++bit) Clock(bit == 3, (instruction >> bit) & 1);
    Tms({true, false});
}

void TJtagFirmware::ShiftDR(const std::vector<std::uint8_t>& data, std::uint32_t bits) {
    captured_.assign((bits + 7) / 8, 0);
    if (bits == 0) return;
    Tms({true, false, false});
    // TDO goes into the top of a receive byte that shifts right on every clock,
    // so a last byte of fewer than eight bits is left packed at the top.
    const std::uint32_t lastBits = bits % 8 == 0 ? 8 : bits % 8;
    for (std::uint32_t bit = 0; bit < bits; ++bit) {
        const std::size_t at = bit / 8;
        const bool tdi = at < data.size() && ((data[at] >> (bit % 8)) & 1);
        const std::uint32_t shift = at + 1 == captured_.size() ? 8 - lastBits : 0;
        if (Clock(bit + 1 == bits, tdi)) captured_[at] |= static_cast<std::uint8_t>(1 << (bit % 8 + shift));
    }
    Tms({true, false});
}

void TJtagFirmware::Command(std::uint16_t command) {
    ShiftDR({static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(command >> 8)}, 15);
}

bool TJtagFirmware::PollDone(std::uint16_t command) {
    for (int reads = 0; reads < WritePollLimit; ++reads) {
        Command(command);
        if (captured_[1] & WriteDoneInSecondByte) return true;
    }
    return false;
}

void TJtagFirmware::LoadAddress(std::uint8_t ext, std::uint8_t high, std::uint8_t low) {
    ShiftIR(IrProgCommands);
    Command(Word(0x0B, ext));
    Command(Word(0x07, high));
    Command(Word(0x03, low));
}

std::vector<std::uint8_t> TJtagFirmware::Execute() {
    const auto& a = args_;
    switch (command_) {
        case '#':
        case '*': {
            const auto end = probeEnds_.find(command_);
            return {'J', 'T', end == probeEnds_.end() ? command_ : end->second, CR};
        }
        case '0':
            engaged_ = true;
            return {CR};
        case '9':
            engaged_ = false;
            return {CR};
        case 'W':
            for (int i = 0; i < a[0]; ++i) Clock(i < 8 && ((a[1] >> i) & 1));
            return {CR};
        case '3':
            ShiftIR(a[0]);
            return {CR};
        case '4': {
            const std::size_t n = Word(a[0], a[1]);
            ShiftDR(std::vector<std::uint8_t>(a.begin() + 2, a.begin() + 2 + static_cast<std::ptrdiff_t>(n)),
                    Word(a[2 + n], a[3 + n]));
            return {CR};
        }
        case '2': {
            std::vector<std::uint8_t> answer(Word(a[0], a[1]), 0);
            std::copy_n(captured_.begin(), std::min(answer.size(), captured_.size()), answer.begin());
            answer.push_back(CR);
            return answer;
        }
        case '5': {
            std::vector<std::uint8_t> answer;
            ShiftIR(IrProgCommands);
            for (int i = 0; i < EepromBlock; ++i) {
                const auto address = static_cast<std::uint16_t>(Word(a[0], a[1]) + i);
                Command(Word(0x07, static_cast<std::uint8_t>(address >> 8)));
                Command(Word(0x33, static_cast<std::uint8_t>(address)));
                Command(0x3200);
                Command(0x3300);
                answer.push_back(captured_[0]);
            }
            answer.push_back(CR);
            return answer;
        }
        case '6': {
            LoadAddress(a[0], a[1], a[2]);
            ShiftIR(IrPageRead);
            std::vector<std::uint8_t> answer;
            for (std::uint16_t i = 0, n = Word(a[3], a[4]); i < n; ++i) {
                ShiftDR({0}, 8);
                answer.push_back(captured_[0]);
            }
            ShiftIR(IrProgCommands);
            answer.push_back(CR);
            return answer;
        }
        case '7': {
            LoadAddress(a[0], a[1], a[2]);
            ShiftIR(IrPageLoad);
            for (std::size_t i = 5; i < a.size(); ++i) ShiftDR({a[i]}, 8);
            ShiftIR(IrProgCommands);
            for (std::uint16_t c : {0x3700, 0x3500, 0x3700, 0x3700}) Command(c);
            return PollDone(0x3700) ? std::vector<std::uint8_t>{CR} : std::vector<std::uint8_t>{'?', 'C'};
        }
        case '8': {
            ShiftIR(IrProgCommands);
            for (int i = 0; i < EepromWriteBytes; ++i) {
                const auto address = static_cast<std::uint16_t>(Word(a[0], a[1]) + i);
                Command(Word(0x07, static_cast<std::uint8_t>(address >> 8)));
                Command(Word(0x03, static_cast<std::uint8_t>(address)));
                Command(Word(0x13, a[2 + static_cast<std::size_t>(i)]));
                for (std::uint16_t c : {0x3700, 0x7700, 0x3700}) Command(c);
            }
            for (std::uint16_t c : {0x3300, 0x3100, 0x3300, 0x3300}) Command(c);
            return PollDone(0x3300) ? std::vector<std::uint8_t>{CR} : std::vector<std::uint8_t>{'?', 'C'};
        }
        default: {
            std::vector<std::uint8_t> command{command_};
            command.insert(command.end(), a.begin(), a.end());
            std::vector<std::uint8_t> answer;
            link_.OnWrite(command, answer);
            return answer;
        }
    }
}

TJtagTargetSpec JtagTargetSpecFromDevice(const TDevice& device) {
    TJtagTargetSpec spec;
    spec.Memory = TargetSpecFromDevice(device);
    if (const TDeviceOptions* options = device.OptionsForMode(ModeJtag)) {
        const auto take = [](TTargetFuse& fuse, const auto& from) {
            fuse.Present = from.has_value();
            if (from) fuse.Default = BinStrToByte(from->Default);
        };
        take(spec.Memory.LowFuse, options->LowFuse);
        take(spec.Memory.HighFuse, options->HighFuse);
        take(spec.Memory.ExtFuse, options->ExtFuse);
        take(spec.Memory.LockBits, options->LockBits);
    }
    const auto& sig = spec.Memory.Signature;
    const std::uint32_t part = (std::uint32_t{sig[1]} << 8) | sig[2];
    spec.IdCode = (part << 12) | (AtmelManufacturer << 1) | 1;
    spec.LeadingPageReadByte = !device.HasFeature(ModeJtag, FeatureExactPageRead);
    return spec;
}

std::shared_ptr<TFirmwareModel> MakeJtagFirmware(const std::string& deviceName) {
    const TDevice* device = FindSimDevice(deviceName);
    if (device == nullptr) return nullptr;
    auto firmware = std::make_shared<TJtagFirmware>(JtagTargetSpecFromDevice(*device));
    // A part without a JTAG interface leaves the programmer's pins floating.
    if ((device->ModeMask & ModeJtag) == 0) firmware->Target().SetAbsent(true);
    return firmware;
}

}  // namespace telvari::sim
