#include "core/FileLoader.h"
#include "core/RecordText.h"

namespace telvari {

using namespace record;

namespace {

// The code only ever rises: a file with a wider record kind anywhere needs the
// reader of that kind.
void Raise(int& code, int to) {
    if (code < to) code = to;
}

}  // namespace

int TFileLoader::CheckIntelHex(const TLines& lines) {
    int code = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line.size() < 11 || line[0] != ':') return 0;
        const std::string rest = UpperCase(std::string_view(line).substr(1));
        if (rest.size() % 2 != 0 || !AllHexDigits(rest)) return 0;
        if (rest.size() / 2 != HexValue(rest.substr(0, 2)) + 5) return 0;
        switch (HexValue(rest.substr(6, 2))) {
        case 0x00:
            Raise(code, 1);
            break;
        case 0x01:
            Raise(code, 1);
            return code;
        case 0x02:
            Raise(code, 2);
            break;
        case 0x03:
        case 0x04:
        case 0x05:
            code = 3;
            break;
        default:
            return 0;
        }
    }
    return code;
}

int TFileLoader::CheckMotorola(const TLines& lines) {
    int code = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line.size() < 10 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return 0;
        const std::string rest = UpperCase(std::string_view(line).substr(2));
        if (rest.size() % 2 != 0 || !AllHexDigits(rest)) return 0;
        if (rest.size() / 2 != HexValue(rest.substr(0, 2)) + 1) return 0;
        switch (line[1]) {
        case '0':
        case '1':
            Raise(code, 4);
            break;
        case '2':
        case '8':
            Raise(code, 5);
            break;
        case '3':
        case '7':
            code = 6;
            break;
        case '9':
            Raise(code, 4);
            return code;
        case '5':
        case '6':
            // Record counts, written by most tools; they store nothing.
            break;
        default:
            return 0;
        }
    }
    return code;
}

int TFileLoader::CheckExtTektronix(const TLines& lines) {
    int code = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line.size() < 6 || line[0] != '%') return 0;
        const char type = line[3];
        if (type == '3') continue;
        if (type != '6' && type != '8') return 0;
        const std::string_view rest = std::string_view(line).substr(1);
        if (!AllHexDigits(rest) || HexValue(rest.substr(0, 2)) != rest.size()) return 0;
        code = 7;
        if (type == '8') return code;
    }
    return code;
}

int TFileLoader::CheckTektronix(const TLines& lines) {
    int code = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line.size() < 9 || line[0] != '/') return 0;
        const std::string rest = UpperCase(std::string_view(line).substr(1));
        if (rest.size() % 2 != 0 || !AllHexDigits(rest)) return 0;
        unsigned sum = 0;
        for (std::size_t i = 0; i < 6; ++i) sum += DigitValue(rest[i]);
        if ((sum & 0xFF) != HexValue(rest.substr(6, 2))) return 0;
        const std::uint64_t count = HexValue(rest.substr(4, 2));
        if (line.size() == 9 && count == 0) return 8;
        if (rest.size() / 2 != count + 5) return 0;
        code = 8;
    }
    return code;
}

int TFileLoader::CheckAtmelGeneric(const TLines& lines) {
    std::size_t length = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const std::string upper = UpperCase(line);
        const bool wide = upper.size() == 11 && upper[6] == ':';
        const bool narrow = upper.size() == 7 && upper[4] == ':';
        if (!wide && !narrow) return 0;
        if (length != 0 && upper.size() != length) return 0;
        length = upper.size();
        for (char c : upper) {
            if (c != ':' && !IsHexDigit(c)) return 0;
        }
    }
    return length == 7 ? 10 : 9;
}

int TFileLoader::CheckAtmelBST(const TLines& lines) {
    for (const std::string& line : lines) {
        if (line.size() != 8) return 0;
        for (char c : line) {
            if (c != '0' && c != '1') return 0;
        }
    }
    return 11;
}

}  // namespace telvari
