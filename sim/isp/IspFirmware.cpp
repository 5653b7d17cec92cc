#include "sim/isp/IspFirmware.h"

#include <algorithm>
#include <utility>

#include "programmers/timing/Clock.h"

namespace telvari::sim {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr int FuseWriteMs = 10;
constexpr int EnableAttempts = 8;

// Argument bytes of each fixed-length command; -1 for letters the firmware does not know.
int ArgumentCount(std::uint8_t command) {
    switch (command) {
        case 'S': case 'V': case 'v': case 'P': case 'p': case 'E': case 'g': case 's':
        case 'l': case 'r': case 'Z': case ':': case ';': case 'R': case '+':
            return 0;
        case 'z': case 'K': case 'I': case 'k': case 'q':
            return 1;
        case 'A': case 'b': case 'L': case 'X': case 'Q': case 'G':
            return 2;
        case 'F': case 'f': case 'O':
            return 3;
        case 'T':
            return 4;
        case 'B':
            return 64;
        default:
            return -1;
    }
}

// Answers read without the reply convention: their first byte is the one a fault spoils.
bool BareAnswer(std::uint8_t command) { return command == 'z' || command == 'v' || command == 'r' || command == 'Z'; }

}  // namespace

TIspFirmware::TIspFirmware(TAvrTargetSpec target) : target_(std::move(target)) {
    supply_.WhenLost([this] { target_.PowerLost(); });
}

std::uint32_t TIspFirmware::SckHzForFactor(std::uint8_t factor) { return 2'000'000 / (std::uint32_t{factor} + 1); }

void TIspFirmware::OnReset() {
    // The controller restarts with its pins let go, and the target's RESET with them.
    target_.SetReset(false);
    command_ = 0;
    args_.clear();
    need_ = 0;
    stream_ = Stream::None;
    activeFault_ = false;
}

void TIspFirmware::OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) {
    for (std::uint8_t byte : data) Feed(byte, reply);
}

void TIspFirmware::Feed(std::uint8_t byte, std::vector<std::uint8_t>& reply) {
    if (command_ == 0) {
        Begin(byte, reply);
        return;
    }
    args_.push_back(byte);
    if (--need_ == 0) ArgumentsComplete(reply);
}

void TIspFirmware::Begin(std::uint8_t command, std::vector<std::uint8_t>& reply) {
    const int count = parallelCommands_ && command == 'K' ? 0 : ArgumentCount(command);
    // Unknown letters are dropped without an answer, so stray bytes (the bit-bang
    // pulses of the open) cannot leave anything in the receive queue.
    if (count < 0) return;
    command_ = command;
    args_.clear();
    auto found = faults_.find(command);
    activeFault_ = found != faults_.end();
    if (activeFault_) {
        fault_ = found->second;
        if (found->second.Times > 0 && --found->second.Times == 0) faults_.erase(found);
    }
    if (count == 0) {
        ArgumentsComplete(reply);
        return;
    }
    need_ = static_cast<std::size_t>(count);
}

void TIspFirmware::ArgumentsComplete(std::vector<std::uint8_t>& reply) {
    const bool refused = activeFault_ && fault_.FaultKind == TFirmwareFault::Kind::ErrorCode;
    if (command_ == 'Q' || command_ == 'G') {
        switch (stream_) {
            case Stream::None:
                streamLeft_ = command_ == 'Q' ? (args_[0] | (args_[1] << 8)) : ((args_[0] << 8) | args_[1]);
                break;
            case Stream::PageHeader:
                chunkAddress_ = static_cast<std::uint16_t>((args_[1] << 8) | args_[2]);
                stream_ = Stream::PageData;
                need_ = args_[0] == 0 ? 256 : args_[0];
                args_.clear();
                return;
            case Stream::BlockHeader:
                chunkAddress_ = static_cast<std::uint16_t>((args_[0] << 8) | args_[1]);
                stream_ = Stream::BlockData;
                need_ = args_[2];
                args_.clear();
                if (need_ != 0) return;
                [[fallthrough]];
            case Stream::BlockData:
            case Stream::PageData:
                if (!refused) {
                    if (stream_ == Stream::PageData)
                        WriteFlashPage(parallelCommands_ ? static_cast<std::uint16_t>(chunkAddress_ * args_.size() / 2)
                                                         : chunkAddress_,
                                       args_);
                    else WriteEepromBlock(chunkAddress_, args_);
                }
                --streamLeft_;
                break;
        }
        if (streamLeft_ == 0) {
            Finish({CR}, reply);
            return;
        }
        stream_ = command_ == 'Q' ? Stream::PageHeader : Stream::BlockHeader;
        need_ = 3;
        args_.clear();
        return;
    }
    Finish(refused ? std::vector<std::uint8_t>{} : Execute(), reply);
}

void TIspFirmware::Finish(std::vector<std::uint8_t> answer, std::vector<std::uint8_t>& reply) {
    if (activeFault_) fault_.Apply(BareAnswer(command_), answer);
    reply.insert(reply.end(), answer.begin(), answer.end());
    command_ = 0;
    args_.clear();
    need_ = 0;
    stream_ = Stream::None;
    activeFault_ = false;
}

std::uint8_t TIspFirmware::Exchange(std::uint8_t byte) {
    if (!Powered()) return 0xFF;
    return target_.Transfer(byte, SckHzForFactor(clockFactor_));
}

std::uint8_t TIspFirmware::Instruction(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    Exchange(a);
    Exchange(b);
    Exchange(c);
    return Exchange(d);
}

void TIspFirmware::WaitMs(int ms) { Clock().WaitMicroseconds(std::int64_t{ms} * 1000); }

bool TIspFirmware::EnterProgramming() {
    const bool checkEcho = (option1_ & 0x01) != 0;
    for (int attempt = 0; attempt < EnableAttempts; ++attempt) {
        // A reset pulse before each attempt brings the target's shift register back in step.
        target_.SetReset(false);
        target_.SetReset(Powered());
        Exchange(0xAC);
        Exchange(0x53);
        const std::uint8_t echo = Exchange(0x00);
        Exchange(0x00);
        if (!checkEcho || echo == 0x53) return true;
    }
    return false;
}

void TIspFirmware::WriteFlashPage(std::uint16_t wordAddress, const std::vector<std::uint8_t>& data) {
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const auto word = static_cast<std::uint8_t>(i / 2);
        Instruction(0x40, 0x00, word, data[i]);
        if (i + 1 < data.size()) Instruction(0x48, 0x00, word, data[i + 1]);
    }
    Instruction(0x4C, static_cast<std::uint8_t>(wordAddress >> 8), static_cast<std::uint8_t>(wordAddress), 0x00);
    WaitMs(delays_[0]);
}

void TIspFirmware::WriteEepromBlock(std::uint16_t address, const std::vector<std::uint8_t>& data) {
    if ((option2_ & 0x04) != 0 && data.size() > 1) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            Instruction(0xC1, 0x00, static_cast<std::uint8_t>(address + i), data[i]);
        }
        Instruction(0xC2, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0x00);
        WaitMs(delays_[2]);
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto at = static_cast<std::uint16_t>(address + i);
        Instruction(0xC0, static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), data[i]);
        WaitMs(delays_[2]);
    }
}

std::vector<std::uint8_t> TIspFirmware::Execute() {
    const auto& a = args_;
    switch (command_) {
        case 'S': {
            std::vector<std::uint8_t> answer(identification_.begin(), identification_.end());
            answer.push_back(CR);
            return answer;
        }
        case 'V':
            return {static_cast<std::uint8_t>(version_ >> 8), static_cast<std::uint8_t>(version_), CR};
        case 'v':
            return {2, 1, CR};
        case 'P':
            if (!EnterProgramming()) {
                target_.SetReset(false);
                return {'?', 'C'};
            }
            return {CR};
        case 'p':
            target_.SetReset(false);
            return {CR};
        case 'z':
            address_ = (address_ & 0xFFFF) | (a[0] ? 0x10000u : 0u);
            return {CR};
        case 'A':
            address_ = (address_ & 0x10000) | static_cast<std::uint32_t>((a[0] << 8) | a[1]);
            return {CR};
        case 'E':
            Instruction(0xAC, 0x80, 0x00, 0x00);
            WaitMs(delays_[3]);
            return {CR};
        case 'B':
            for (std::uint8_t value : a) {
                // Erased Flash already holds 0xFF, so those bytes cost no write cycle.
                if (value != 0xFF) {
                    const std::uint32_t word = address_ >> 1;
                    Instruction((address_ & 1) ? 0x48 : 0x40, static_cast<std::uint8_t>(word >> 8),
                                static_cast<std::uint8_t>(word), value);
                    WaitMs(delays_[0]);
                }
                address_ = (address_ + 1) & 0x1FFFF;
            }
            return {CR};
        case 'b': {
            const std::size_t count = a[0] | (a[1] << 8);
            std::vector<std::uint8_t> answer;
            answer.reserve(count + 1);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t word = address_ >> 1;
                answer.push_back(Instruction((address_ & 1) ? 0x28 : 0x20, static_cast<std::uint8_t>(word >> 8),
                                             static_cast<std::uint8_t>(word), 0x00));
                address_ = (address_ + 1) & 0x1FFFF;
            }
            answer.push_back(CR);
            return answer;
        }
        case 'g': {
            std::vector<std::uint8_t> answer;
            for (int i = 0; i < 64; ++i) {
                answer.push_back(Instruction(0xA0, static_cast<std::uint8_t>(address_ >> 8),
                                             static_cast<std::uint8_t>(address_), 0x00));
                address_ = (address_ + 1) & 0x1FFFF;
            }
            answer.push_back(CR);
            return answer;
        }
        case 's': {
            std::vector<std::uint8_t> answer;
            for (std::uint8_t i = 0; i < 3; ++i) answer.push_back(Instruction(0x30, 0x00, i, 0x00));
            answer.push_back(CR);
            return answer;
        }
        case 'F':
            Instruction(a[0], a[1], 0x00, a[2]);
            WaitMs(FuseWriteMs);
            return {CR};
        case 'f':
            return {Instruction(a[0], a[1], 0x00, 0x00), CR};
        case 'L':
            Instruction(0xAC, a[0], 0x00, a[1]);
            WaitMs(FuseWriteMs);
            return {CR};
        case 'l':
            return {Instruction(0x58, 0x00, 0x00, 0x00), CR};
        case 'K':
            return {Instruction(0x38, 0x00, a.empty() ? std::uint8_t{0} : a[0], 0x00), CR};
        case 'I':
            return {Exchange(a[0]), CR};
        case 'T':
            std::copy(a.begin(), a.end(), delays_.begin());
            return {CR};
        case 'O':
            option1_ = a[0];
            option2_ = a[1];
            clockFactor_ = a[2];
            return {CR};
        case 'X':
        case 'k':
        case ':':
        case ';':
            return {CR};
        case 'q':
            supply_.SetProgrammerLevel(a[0]);
            return {CR};
        case 'r':
            return Powered() ? std::vector<std::uint8_t>{CR} : std::vector<std::uint8_t>{'?', '-'};
        case 'Z':
            return pinShort_ ? std::vector<std::uint8_t>{'?', pinShort_} : std::vector<std::uint8_t>{CR};
        default:
            // 'R' and '+' are answered by nobody.
            return {};
    }
}

}  // namespace telvari::sim
