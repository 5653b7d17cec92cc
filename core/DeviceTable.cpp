#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/FuseChoiceLists.h"
#include "core/TextHelpers.h"
#include "core/UpdiFuseValues.h"
#include "core/UserRow.h"

namespace telvari {

namespace {

// The built-in devices as data: one row per device in list order, then one table per
// attribute giving each value with the devices that carry it. Populate joins them and
// refuses a device that a table misses or lists twice.

struct DeviceRow {
    std::string_view Name;
    std::string_view Signatures;
    std::int32_t FlashSize;
    std::int32_t EepromSize;
    // 0 = not set, 1 = byte-wise.
    std::int32_t FlashPageSize;
    std::int32_t EepromPageSize;
    std::int32_t CalibrationBytes;
};

// name, signatures in the order added, Flash/EEPROM size, Flash/EEPROM page size, calibration bytes
constexpr DeviceRow Devices[] = {
    {"ATtiny12", "1E9005", 1024, 64, 0, 0, 1},
    {"ATtiny15", "1E9006", 1024, 64, 0, 0, 1},
    // A real ATtiny22 answers 1E9106; 1E9103, which the AT90S2343 shares, stays
    // first so that a search by it finds what it always found.
    {"ATtiny22", "1E9103, 1E9106", 2048, 128, 0, 0, 0},
    {"ATtiny26", "1E9109", 2048, 128, 32, 1, 4},
    {"ATtiny28", "1E9107", 2048, 0, 0, 0, 1},
    {"AT90S1200", "1E9001", 1024, 64, 1, 0, 0},
    {"AT90S2313", "1E9101", 2048, 128, 1, 0, 0},
    {"AT90S2323", "1E9102", 2048, 128, 1, 0, 0},
    {"AT90S2343", "1E9103", 2048, 128, 1, 0, 0},
    {"AT90S2333", "1E9105", 2048, 128, 1, 0, 0},
    {"AT90S4433", "1E9203", 4096, 256, 1, 0, 0},
    {"AT90S4414", "1E9201", 4096, 256, 1, 0, 0},
    {"AT90S8535", "1E9303", 8192, 512, 1, 0, 0},
    {"AT90S8515", "1E9301", 8192, 512, 1, 0, 0},
    {"ATmega8", "1E9307", 8192, 512, 64, 1, 4},
    {"ATmega8515", "1E9306", 8192, 512, 64, 0, 4},
    {"ATmega8535", "1E9308", 8192, 512, 64, 0, 4},
    {"ATmega32", "1E9502", 32768, 1024, 128, 1, 4},
    {"ATmega16", "1E9403", 16384, 512, 128, 1, 4},
    {"ATmega103", "1E9701, 1E0101", 131072, 4096, 256, 0, 0},
    {"ATmega323", "1E9501", 32768, 1024, 128, 0, 1},
    {"ATmega64", "1E9602", 65536, 2048, 256, 1, 4},
    {"ATmega128", "1E9702", 131072, 4096, 256, 1, 4},
    {"ATmega161", "1E9401", 16384, 512, 128, 0, 1},
    {"ATmega163", "1E9402", 16384, 512, 128, 0, 1},
    {"ATmega162", "1E9404", 16384, 512, 128, 4, 1},
    {"ATmega169", "1E9405, 1E9411", 16384, 512, 128, 4, 1},
    // The chip has 64 bytes of EEPROM in 4-byte pages.
    {"ATtiny13", "1E9007", 1024, 64, 32, 4, 1},
    {"ATtiny2313", "1E910A", 2048, 128, 32, 4, 2},
    {"ATtiny4313", "1E920D", 4096, 256, 64, 4, 2},
    {"ATmega48/P/A/PA", "1E9205, 1E920A", 4096, 256, 64, 4, 1},
    {"ATmega48PB", "1E9210", 4096, 256, 64, 4, 1},
    {"ATmega88/P/A/PA", "1E930A, 1E930F", 8192, 512, 64, 4, 1},
    {"ATmega88PB", "1E9316", 8192, 512, 64, 4, 1},
    {"ATmega168/A/P/PA", "1E9406, 1E940B", 16384, 512, 128, 4, 1},
    {"ATmega168PB", "1E9415", 16384, 512, 128, 4, 1},
    {"ATmega328", "1E950F, 1E9514", 32768, 1024, 128, 4, 1},
    {"ATmega328PB", "1E9516", 32768, 1024, 128, 4, 1},
    {"ATmega165", "1E9407, 1E9410", 16384, 512, 128, 4, 1},
    {"ATmega325", "1E9505, 1E950D", 32768, 1024, 128, 4, 1},
    {"ATmega3250", "1E9506, 1E950E", 32768, 1024, 128, 4, 1},
    {"ATmega645", "1E9605, 1E960D", 65536, 2048, 256, 8, 1},
    {"ATmega6450", "1E9606, 1E960E", 65536, 2048, 256, 8, 1},
    {"AT90CAN128", "1E9781", 131072, 4096, 256, 8, 1},
    {"BRIMOTM162", "1E9404", 16384, 512, 128, 4, 1},
    {"BRIMOT8515", "1E9301", 8192, 512, 0, 0, 0},
    {"ATmega329", "1E9503, 1E950B", 32768, 1024, 128, 4, 1},
    {"ATmega3290", "1E9504, 1E950C", 32768, 1024, 128, 4, 1},
    {"ATmega649", "1E9603, 1E960B", 65536, 2048, 256, 8, 1},
    {"ATmega6490", "1E9604, 1E960C", 65536, 2048, 256, 8, 1},
    {"ATmega640", "1E9608", 65536, 4096, 256, 8, 1},
    {"ATmega1280", "1E9703", 131072, 4096, 256, 8, 1},
    {"ATmega1281", "1E9704", 131072, 4096, 256, 8, 1},
    {"ATmega128RFA1", "1EA701", 131072, 4096, 256, 8, 1},
    {"ATmega2560", "1E9801", 262144, 4096, 256, 8, 1},
    {"ATmega2561", "1E9802", 262144, 4096, 256, 8, 1},
    {"ATtiny25", "1E9108", 2048, 128, 32, 4, 1},
    {"ATtiny45", "1E9206", 4096, 256, 64, 4, 1},
    {"ATtiny85", "1E930B", 8192, 512, 64, 4, 1},
    {"AT90PWM2/3", "1E9381, 1E9383", 8192, 512, 64, 4, 1},
    {"ATmega164", "1E940A, 1E940F", 16384, 512, 128, 4, 1},
    {"ATmega324", "1E9515, 1E9508, 1E9511", 32768, 1024, 128, 4, 1},
    {"ATmega324PB", "1E9517", 32768, 1024, 128, 4, 1},
    {"ATmega644", "1E960A, 1E9609", 65536, 2048, 256, 8, 1},
    // The chip writes Flash in 128-byte pages.
    {"ATmega406", "1E9507", 40960, 512, 128, 0, 1},
    {"ATtiny24", "1E910B", 2048, 128, 32, 4, 1},
    {"ATtiny44", "1E9207", 4096, 256, 64, 4, 1},
    {"ATtiny84", "1E930C", 8192, 512, 64, 4, 1},
    {"AT90CAN32", "1E9581", 32768, 1024, 256, 8, 1},
    {"AT90CAN64", "1E9681", 65536, 2048, 256, 8, 1},
    {"AT90PWM316", "1E9483", 16384, 512, 128, 4, 1},
    {"ATtiny261", "1E910C", 2048, 128, 32, 4, 1},
    {"ATtiny1634", "1E9412", 16384, 256, 32, 4, 4},
    {"ATtiny441", "1E9215", 4096, 256, 16, 4, 4},
    {"ATtiny828", "1E9314", 8192, 256, 64, 4, 4},
    {"ATtiny841", "1E9315", 8192, 512, 16, 4, 4},
    {"ATtiny461", "1E9208", 4096, 256, 64, 4, 1},
    {"ATtiny861", "1E930D", 8192, 512, 64, 4, 1},
    {"ATtiny87", "1E9387", 8192, 512, 128, 4, 1},
    {"ATtiny167", "1E9487", 16384, 512, 128, 4, 1},
    {"ATtiny48", "1E9209", 4096, 64, 64, 4, 1},
    {"ATtiny88", "1E9311", 8192, 64, 64, 4, 1},
    {"ATtiny43U", "1E920C", 4096, 64, 64, 4, 1},
    {"ATmega16M1", "1E9484", 16384, 512, 128, 4, 1},
    {"ATmega32M1", "1E9584", 32768, 1024, 128, 4, 1},
    {"ATmega32C1", "1E9586", 32768, 1024, 128, 4, 1},
    {"ATmega64M1", "1E9684", 65536, 2048, 256, 8, 1},
    {"ATmega64C1", "1E9686", 65536, 2048, 256, 8, 1},
    // The chip has 512 bytes of EEPROM and 128-byte Flash pages.
    {"ATmega8U2", "1E9389", 8192, 512, 128, 4, 1},
    {"ATmega16U2", "1E9489", 16384, 512, 128, 4, 1},
    // 1E958A is the chip's own signature; 1E9489 belongs to ATmega16U2.
    {"ATmega32U2", "1E958A", 32768, 1024, 128, 4, 1},
    {"ATmega16U4", "1E9488", 16384, 512, 128, 4, 1},
    {"ATmega32U4", "1E9587", 32768, 1024, 128, 4, 1},
    {"ATmega32U6", "1E9588", 32768, 1024, 128, 4, 1},
    {"AT90USB646", "1E9682", 65536, 2048, 256, 8, 1},
    {"AT90USB1286", "1E9782", 131072, 4096, 256, 8, 1},
    {"AT90USB82", "1E9382", 8192, 512, 128, 4, 1},
    {"AT90USB162", "1E9482", 16384, 512, 128, 4, 1},
    {"ATmega1284", "1E9705, 1E9706", 131072, 4096, 256, 8, 1},
    {"ATtiny104", "1E900B", 1024, 0, 2, 0, 1},
    {"ATtiny102", "1E900C", 1024, 0, 2, 0, 1},
    {"ATtiny4", "1E8F0A", 512, 0, 2, 0, 1},
    {"ATtiny5", "1E8F09", 512, 0, 2, 0, 1},
    {"ATtiny9", "1E9008", 1024, 0, 2, 0, 1},
    {"ATtiny10", "1E9003", 1024, 0, 2, 0, 1},
    // The page is what one write command carries: these two chips write their Flash
    // two and four words at a time, the other TPI chips one.
    {"ATtiny20", "1E910F", 2048, 0, 4, 0, 1},
    {"ATtiny40", "1E920E", 4096, 0, 8, 0, 1},
    {"ATmega3208", "1E9530", 32768, 256, 128, 64, 0},
    {"ATmega3209", "1E9531", 32768, 256, 128, 64, 0},
    {"ATmega4808", "1E9650", 49152, 256, 128, 64, 0},
    {"ATmega4809", "1E9651", 49152, 256, 128, 64, 0},
    {"ATmega1609", "1E9426", 16384, 256, 64, 32, 0},
    {"ATmega1608", "1E9427", 16384, 256, 64, 32, 0},
    {"ATmega809", "1E932A", 8192, 256, 64, 32, 0},
    {"ATmega808", "1E9326", 8192, 256, 64, 32, 0},
    {"ATtiny202", "1E9123", 2048, 64, 64, 32, 0},
    {"ATtiny402", "1E9227", 4096, 128, 64, 32, 0},
    {"ATtiny204", "1E9122", 2048, 64, 64, 32, 0},
    {"ATtiny404", "1E9226", 4096, 128, 64, 32, 0},
    // 1E9325 is the chip's own signature; 1E9425 belongs to ATtiny1604.
    {"ATtiny804", "1E9325", 8192, 128, 64, 32, 0},
    {"ATtiny1604", "1E9425", 16384, 256, 64, 32, 0},
    {"ATtiny807", "1E9323", 8192, 128, 64, 32, 0},
    {"ATtiny1607", "1E9423", 16384, 256, 64, 32, 0},
    {"ATtiny406", "1E9225", 4096, 128, 64, 32, 0},
    {"ATtiny806", "1E9324", 8192, 128, 64, 32, 0},
    {"ATtiny1606", "1E9424", 16384, 256, 64, 32, 0},
    {"ATtiny214", "1E9120", 2048, 64, 64, 32, 0},
    {"ATtiny414", "1E9222", 4096, 128, 64, 32, 0},
    {"ATtiny814", "1E9322", 8192, 128, 64, 32, 0},
    {"ATtiny417", "1E9220", 4096, 128, 64, 32, 0},
    {"ATtiny817", "1E9320", 8192, 128, 64, 32, 0},
    {"ATtiny416", "1E9221", 4096, 128, 64, 32, 0},
    {"ATtiny816", "1E9321", 8192, 128, 64, 32, 0},
    {"ATtiny212", "1E9121", 2048, 64, 64, 32, 0},
    {"ATtiny412", "1E9223", 4096, 128, 64, 32, 0},
    {"ATtiny1614", "1E9422", 16384, 256, 64, 32, 0},
    {"ATtiny1616", "1E9421", 16384, 256, 64, 32, 0},
    {"ATtiny1617", "1E9420", 16384, 256, 64, 32, 0},
    {"ATtiny3216", "1E9521", 32768, 256, 128, 64, 0},
    {"ATtiny3217", "1E9522", 32768, 256, 128, 64, 0},
    {"ATtiny1624", "1E942A", 16384, 256, 64, 32, 0},
    {"ATtiny1626", "1E9429", 16384, 256, 64, 32, 0},
    {"ATtiny1627", "1E9428", 16384, 256, 64, 32, 0},
    {"ATtiny824", "1E9329", 8192, 128, 64, 32, 0},
    {"ATtiny826", "1E9328", 8192, 128, 64, 32, 0},
    {"ATtiny827", "1E9327", 8192, 128, 64, 32, 0},
    {"ATtiny424", "1E922C", 4096, 128, 64, 32, 0},
    {"ATtiny426", "1E922B", 4096, 128, 64, 32, 0},
    {"ATtiny427", "1E922A", 4096, 128, 64, 32, 0},
    {"ATtiny3224", "1E9528", 32768, 256, 128, 64, 0},
    {"ATtiny3226", "1E9527", 32768, 256, 128, 64, 0},
    {"ATtiny3227", "1E9526", 32768, 256, 128, 64, 0},
    {"AVR128DA32", "1E9709", 131072, 512, 512, 32, 0},
    {"AVR128DA28", "1E970A", 131072, 512, 512, 32, 0},
    {"AVR128DA48", "1E9708", 131072, 512, 512, 32, 0},
    {"AVR128DA64", "1E9707", 131072, 512, 512, 32, 0},
    {"AVR32DA32", "1E9533", 32768, 512, 512, 32, 0},
    {"AVR32DA28", "1E9534", 32768, 512, 512, 32, 0},
    {"AVR32DA48", "1E9532", 32768, 512, 512, 32, 0},
    {"AVR64DA28", "1E9615", 65536, 512, 512, 32, 0},
    {"AVR64DA32", "1E9614", 65536, 512, 512, 32, 0},
    {"AVR64DA48", "1E9613", 65536, 512, 512, 32, 0},
    {"AVR64DA64", "1E9612", 65536, 512, 512, 32, 0},
    {"AVR128DB32", "1E970D", 131072, 512, 512, 32, 0},
    {"AVR128DB28", "1E970E", 131072, 512, 512, 32, 0},
    {"AVR128DB48", "1E970C", 131072, 512, 512, 32, 0},
    {"AVR128DB64", "1E970B", 131072, 512, 512, 32, 0},
    {"AVR64DB28", "1E9619", 65536, 512, 512, 32, 0},
    {"AVR64DB32", "1E9618", 65536, 512, 512, 32, 0},
    {"AVR64DB48", "1E9617", 65536, 512, 512, 32, 0},
    {"AVR64DB64", "1E9616", 65536, 512, 512, 32, 0},
    {"AVR32DB28", "1E9537", 32768, 512, 512, 32, 0},
    {"AVR32DB32", "1E9536", 32768, 512, 512, 32, 0},
    {"AVR32DB48", "1E9535", 32768, 512, 512, 32, 0},
    {"AVR64DD28", "1E961B", 65536, 256, 512, 32, 0},
    {"AVR64DD32", "1E961A", 65536, 256, 512, 32, 0},
    {"AVR64DD14", "1E961D", 65536, 256, 512, 32, 0},
    {"AVR64DD20", "1E961C", 65536, 256, 512, 32, 0},
    {"AVR32DD32", "1E9538", 32768, 256, 512, 32, 0},
    {"AVR32DD28", "1E9539", 32768, 256, 512, 32, 0},
    {"AVR32DD20", "1E953A", 32768, 256, 512, 32, 0},
    {"AVR32DD14", "1E953B", 32768, 256, 512, 32, 0},
    {"AVR16DD28", "1E9432", 16384, 256, 512, 32, 0},
    {"AVR16DD32", "1E9431", 16384, 256, 512, 32, 0},
    {"AVR16DD20", "1E9433", 16384, 256, 512, 32, 0},
    {"AVR16DD14", "1E9434", 16384, 256, 512, 32, 0},
    {"AVR64EA28", "1E9620", 65536, 512, 128, 8, 0},
    {"AVR64EA32", "1E961F", 65536, 512, 128, 8, 0},
    {"AVR64EA48", "1E961E", 65536, 512, 128, 8, 0},
    {"AVR32EA28", "1E953E", 32768, 512, 64, 8, 0},
    {"AVR32EA32", "1E953D", 32768, 512, 64, 8, 0},
    {"AVR32EA48", "1E953C", 32768, 512, 64, 8, 0},
    {"AVR16EA28", "1E9437", 16384, 512, 64, 8, 0},
    {"AVR16EA32", "1E9436", 16384, 512, 64, 8, 0},
    {"AVR16EA48", "1E9435", 16384, 512, 64, 8, 0},
    {"AVR16EB14", "1E9449", 16384, 512, 64, 8, 0},
    {"AVR16EB20", "1E9440", 16384, 512, 64, 8, 0},
    {"AVR16EB28", "1E943F", 16384, 512, 64, 8, 0},
    {"AVR16EB32", "1E943E", 16384, 512, 64, 8, 0},
};

// The masks of a device's records in order; a record with mask 0 only gives the device its delays.
struct RecordMasks {
    std::uint16_t Masks[2];
    std::size_t Count;
    constexpr RecordMasks(std::uint16_t only) : Masks{only, 0}, Count(1) {}
    constexpr RecordMasks(std::uint16_t first, std::uint16_t second) : Masks{first, second}, Count(2) {}
    constexpr std::span<const std::uint16_t> All() const { return {Masks, Count}; }
};

struct MaskRow {
    std::uint16_t DeviceMask;
    RecordMasks Records;
    std::string_view Devices;
};

// device mask, record masks, devices
constexpr MaskRow Masks[] = {
    {86, {0, 86}, "ATtiny12, ATtiny15, ATtiny22"},
    {70, {70},
     "ATtiny26, ATmega8, ATmega8535, ATmega163, ATtiny25, ATtiny45, ATtiny85, AT90PWM2/3, ATtiny24, ATtiny44, "
     "ATtiny84, AT90PWM316, ATtiny261, ATtiny1634, ATtiny441, ATtiny828, ATtiny841, ATtiny461, ATtiny861, "
     "ATtiny87, ATtiny167, ATtiny48, ATtiny88, ATtiny43U, ATmega8U2, ATmega16U2, ATmega32U2"},
    {0, {0}, "ATtiny28"},
    {30, {30}, "AT90S1200, AT90S2313, AT90S4414, BRIMOT8515"},
    {22, {0, 22}, "AT90S2323, AT90S2343, AT90S4433"},
    {20, {0, 22}, "AT90S2333"},
    {94, {94}, "AT90S8535, AT90S8515"},
    {78, {78}, "ATmega8515"},
    {71, {71},
     "ATmega32, ATmega16, ATmega329, ATmega3290, ATmega649, ATmega6490, ATmega640, ATmega1280, ATmega1281, "
     "ATmega128RFA1, ATmega2560, ATmega2561, ATmega164, ATmega324, ATmega324PB, ATmega644, ATmega16U4, "
     "ATmega32U4, ATmega32U6, AT90USB646, AT90USB1286, AT90USB82, AT90USB162, ATmega1284"},
    {86, {86},
     "ATmega103, ATmega161, ATtiny13, ATtiny2313, ATtiny4313, ATmega48/P/A/PA, ATmega48PB, ATmega88/P/A/PA, "
     "ATmega88PB, ATmega168/A/P/PA, ATmega168PB, ATmega328, ATmega328PB, ATmega16M1, ATmega32M1, ATmega32C1, "
     "ATmega64M1, ATmega64C1"},
    {86, {70}, "ATmega323, BRIMOTM162"},
    {71, {87}, "ATmega64"},
    {87, {87}, "ATmega128"},
    {87, {71},
     "ATmega162, ATmega169, ATmega165, ATmega325, ATmega3250, ATmega645, ATmega6450, AT90CAN128, AT90CAN32, "
     "AT90CAN64"},
    {1, {1}, "ATmega406"},
    {1024, {1024}, "ATtiny104, ATtiny102, ATtiny4, ATtiny5, ATtiny9, ATtiny10, ATtiny20, ATtiny40"},
    {256, {768},
     "ATmega3208, ATmega3209, ATmega4808, ATmega4809, ATmega1609, ATmega1608, ATmega809, ATmega808, ATtiny202, "
     "ATtiny402, ATtiny204, ATtiny404, ATtiny804, ATtiny1604, ATtiny807, ATtiny1607, ATtiny406, ATtiny806, "
     "ATtiny1606, ATtiny214, ATtiny414, ATtiny814, ATtiny417, ATtiny817, ATtiny416, ATtiny816, ATtiny212, "
     "ATtiny412, ATtiny1614, ATtiny1616, ATtiny1617, ATtiny3216, ATtiny3217, ATtiny1624, ATtiny1626, "
     "ATtiny1627, ATtiny824, ATtiny826, ATtiny827, ATtiny424, ATtiny426, ATtiny427, ATtiny3224, ATtiny3226, "
     "ATtiny3227, AVR128DA32, AVR128DA28, AVR128DA48, AVR128DA64, AVR32DA32, AVR32DA28, AVR32DA48, AVR64DA28, "
     "AVR64DA32, AVR64DA48, AVR64DA64, AVR128DB32, AVR128DB28, AVR128DB48, AVR128DB64, AVR64DB28, AVR64DB32, "
     "AVR64DB48, AVR64DB64, AVR32DB28, AVR32DB32, AVR32DB48, AVR64DD28, AVR64DD32, AVR64DD14, AVR64DD20, "
     "AVR32DD32, AVR32DD28, AVR32DD20, AVR32DD14, AVR16DD28, AVR16DD32, AVR16DD20, AVR16DD14, AVR64EA28, "
     "AVR64EA32, AVR64EA48, AVR32EA28, AVR32EA32, AVR32EA48, AVR16EA28, AVR16EA32, AVR16EA48, AVR16EB14, "
     "AVR16EB20, AVR16EB28, AVR16EB32"},
};

struct FeatureRow {
    TDeviceFeatures Features;
    std::string_view Devices;
};

// feature elements of the selectable record, devices
constexpr FeatureRow FeatureSets[] = {
    {{0, 1, 2, 4, 5, 6, 7, 21}, "ATtiny12"},
    {{0, 1, 2, 4, 5, 6, 21}, "ATtiny15"},
    {{0, 1, 2, 3, 4, 5, 21}, "ATtiny22, AT90S2323, AT90S2343, AT90S4433, AT90S8535"},
    {{0, 1, 2, 3, 4, 5, 8, 11, 15}, "ATtiny26, ATmega8, ATmega8515, ATmega8535, ATmega32"},
    {{4, 21}, "AT90S1200"},
    {{0, 4, 5, 21}, "AT90S2313, AT90S4414, AT90S8515"},
    {{0, 1, 2, 3, 4, 5}, "AT90S2333"},
    {{0, 1, 2, 3, 4, 5, 8, 11, 15, 18}, "ATmega16"},
    {{0, 1, 2, 3, 4, 5, 8, 10, 21}, "ATmega103"},
    {{1, 2, 3, 4, 5, 6, 8, 11}, "ATmega323"},
    {{0, 1, 2, 3, 4, 5, 8, 9, 11, 15}, "ATmega64, ATmega128"},
    {{0, 1, 2, 3, 4, 5, 8}, "ATmega161"},
    {{0, 1, 2, 3, 4, 5, 8, 11}, "ATmega163"},
    {{0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 19, 20},
     "ATmega162, ATtiny2313, ATtiny4313, ATmega48/P/A/PA, ATmega48PB, ATmega88/P/A/PA, ATmega88PB, "
     "ATmega168/A/P/PA, ATmega168PB, ATmega328, ATmega328PB, BRIMOTM162, ATtiny25, ATtiny45, ATtiny85, "
     "AT90PWM2/3, AT90PWM316, ATmega16M1, ATmega32M1, ATmega32C1, ATmega64M1, ATmega64C1"},
    {{0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 14, 19, 20},
     "ATmega169, ATmega165, ATmega325, ATmega3250, ATmega645, ATmega6450, AT90CAN128, ATmega329, ATmega3290, "
     "ATmega649, ATmega6490, ATmega640, ATmega1280, ATmega1281, ATmega128RFA1, ATmega164, ATmega324, "
     "ATmega324PB, ATmega644, ATtiny24, ATtiny44, ATtiny84, AT90CAN32, AT90CAN64, ATmega8U2, ATmega16U2, "
     "ATmega32U2, ATmega16U4, ATmega32U4, ATmega32U6, AT90USB646, AT90USB1286, AT90USB82, AT90USB162, "
     "ATmega1284"},
    {{0, 1, 2, 3, 4, 5, 6, 8, 11, 19, 20}, "ATtiny13"},
    {{0, 4, 5}, "BRIMOT8515"},
    {{0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 13, 14, 19, 20}, "ATmega2560, ATmega2561"},
    {{0, 1, 2, 3, 4, 5, 6, 8, 11}, "ATmega406"},
    {{0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 19},
     "ATtiny261, ATtiny1634, ATtiny441, ATtiny828, ATtiny841, ATtiny461, ATtiny861, ATtiny87, ATtiny167, "
     "ATtiny48, ATtiny88, ATtiny43U"},
    {{0, 1, 2, 3, 4, 5, 8, 15, 20, 43},
     "ATtiny104, ATtiny102, ATtiny4, ATtiny5, ATtiny9, ATtiny10, ATtiny20, ATtiny40"},
    {{1, 2, 27, 28, 30, 31, 32},
     "ATmega3208, ATmega3209, ATmega4808, ATmega4809, ATmega1609, ATmega1608, ATmega809, ATmega808"},
    {{1, 2, 27, 28}, "ATtiny202, ATtiny402"},
    {{1, 2, 27, 28, 30},
     "ATtiny204, ATtiny404, ATtiny804, ATtiny1604, ATtiny807, ATtiny1607, ATtiny406, ATtiny806, ATtiny1606"},
    {{1, 2, 27, 28, 36},
     "ATtiny214, ATtiny414, ATtiny814, ATtiny417, ATtiny817, ATtiny416, ATtiny816, ATtiny212, ATtiny412, "
     "ATtiny1614, ATtiny1616, ATtiny1617"},
    {{1, 2, 27, 28, 29, 36}, "ATtiny3216, ATtiny3217"},
    {{1, 2, 27, 28, 29, 30, 33, 37},
     "ATtiny1624, ATtiny1626, ATtiny1627, ATtiny824, ATtiny826, ATtiny827, ATtiny424, ATtiny426, ATtiny427, "
     "ATtiny3224, ATtiny3226, ATtiny3227"},
    {{1, 2, 27, 28, 30, 35},
     "AVR128DA32, AVR128DA28, AVR128DA48, AVR128DA64, AVR32DA32, AVR32DA28, AVR32DA48, AVR64DA28, AVR64DA32, "
     "AVR64DA48, AVR64DA64"},
    {{1, 2, 27, 28, 30, 31, 35, 38},
     "AVR128DB32, AVR128DB28, AVR128DB48, AVR128DB64, AVR64DB28, AVR64DB32, AVR64DB48, AVR64DB64, AVR32DB28, "
     "AVR32DB32, AVR32DB48"},
    {{1, 2, 27, 28, 30, 31, 35, 38, 39, 44},
     "AVR64DD28, AVR64DD32, AVR64DD14, AVR64DD20, AVR32DD32, AVR32DD28, AVR32DD20, AVR32DD14, AVR16DD28, "
     "AVR16DD32, AVR16DD20, AVR16DD14"},
    {{1, 2, 27, 28, 30, 31, 35, 39, 40, 41, 42},
     "AVR64EA28, AVR64EA32, AVR64EA48, AVR32EA28, AVR32EA32, AVR32EA48, AVR16EA28, AVR16EA32, AVR16EA48"},
    {{1, 2, 27, 28, 30, 31, 35, 39, 40, 41, 45, 46}, "AVR16EB14, AVR16EB20, AVR16EB28, AVR16EB32"},
};

struct DelayRow {
    TTimings Timings;
    std::string_view Devices;
};

// erase, Flash, EEPROM delay (ms) of the selectable record, devices
constexpr DelayRow Delays[] = {
    {{50, 5, 5}, "ATtiny12"},
    {{18, 9, 9}, "ATtiny22, AT90S2313, AT90S2323, AT90S2343, AT90S2333, AT90S4433, AT90S4414, BRIMOT8515"},
    {{19, 9, 9}, "AT90S1200"},
    {{18, 9, 10}, "AT90S8535"},
    {{18, 3, 3}, "AT90S8515"},
    {{9, 5, 10},
     "ATmega32, ATmega169, ATmega165, ATmega325, ATmega3250, ATmega645, ATmega6450, AT90CAN128, AT90CAN32, "
     "AT90CAN64"},
    {{112, 56, 10}, "ATmega103"},
    {{32, 16, 4}, "ATmega323, ATmega163"},
    {{9, 5, 16}, "ATmega64"},
    {{28, 14, 28}, "ATmega161"},
    {{9, 5, 4}, "ATtiny1634, ATtiny441, ATtiny828, ATtiny841"},
};
constexpr TTimings OtherDelays{9, 5, 9};

// erase, Flash, EEPROM delay (ms) of the records with mask 0
constexpr DelayRow DelayRecords[] = {
    {{7, 4, 7}, "ATtiny12"},
    {{9, 5, 9}, "ATtiny15"},
    {{50, 5, 5}, "ATtiny22, ATtiny28, AT90S2323, AT90S2343, AT90S2333, AT90S4433"},
};

struct Instructions {
    std::string_view Write;
    std::string_view Read;
};
constexpr Instructions StandardLow{"ACA0XX??", "5000XX??"};
constexpr Instructions StandardExt{"ACA4XX??", "5008XX??"};
constexpr Instructions StandardHigh{"ACA8XX??", "5808XX??"};
constexpr Instructions StandardLock{"ACFFXX??", "5800XX??"};
// The standard instructions of the byte the table describes.
constexpr Instructions Standard{};
constexpr Instructions OldestLockOrLow{"AC??XXXX", "58XXXX??"};
constexpr Instructions OldestLow{"AC??XXXX", "50XXXX??"};
constexpr Instructions AlternateLock{"ACE0XX??", "5800XX??"};
// The lock bits travel in the second instruction byte, as on the oldest parts,
// but are read as on the newer ones.
constexpr Instructions LockInSecondByte{"AC??XXXX", "5800XX??"};
constexpr Instructions TpiConfiguration{"ACA8XX??", "5808XX??"};

// The read layout equals the write layout: a written byte is read back and checked.
constexpr std::string_view Same = "same";

struct FuseRow {
    std::string_view WriteLayout;
    std::string_view ReadLayout;
    std::string_view Default;
    Instructions Commands;
    std::string_view Devices;
};

// Low fuse (the configuration byte of the TPI devices): devices without one
constexpr std::string_view NoLowFuse =
    "AT90S1200, AT90S2313, AT90S4414, AT90S8515, BRIMOT8515";

// Low fuse (the configuration byte of the TPI devices): write layout, read layout, default, instructions, devices
constexpr FuseRow LowFuses[] = {
    {"IHKDFCBA", Same, "01010010", Standard, "ATtiny12"},
    {"IHKD11BA", "IHKDxxBA", "11011100", Standard, "ATtiny15"},
    {"1011111L", "xxxxxxxL", "10111111", OldestLockOrLow, "ATtiny22, AT90S2343"},
    {"c!SRFCBA", Same, "11100001", Standard, "ATtiny26"},
    {"1011111M", "xxxxxxxM", "10111111", OldestLockOrLow, "AT90S2323, AT90S8535"},
    {"101IHCBA", "xxxIHCBA", "10111010", OldestLow, "AT90S2333, AT90S4433"},
    {"IHSRFCBA", Same, "11100001", Standard,
     "ATmega8, ATmega8515, ATmega8535, ATmega32, ATmega16, ATmega64, ATmega128"},
    {"1011Q1SR", "xxKxQxSR", "10111111", OldestLow, "ATmega103"},
    {"IH11FCBA", "IHxxFCBA", "11110010", Standard, "ATmega323"},
    // Bit 3 is BODEN in the first datasheets and reads 1 in the later ones, as avr-libc
    // and avrdude.conf have it, so what it reads back proves nothing.
    {"1N0IHCBA", "xN0IxCBA", "11011010", Standard, "ATmega161"},
    {"IH11FCBA", "IHxxFCBA", "11110010", Standard, "ATmega163"},
    {"efSRFCBA", Same, "01100010", Standard,
     "ATmega162, ATmega169, ATmega48/P/A/PA, ATmega48PB, ATmega88/P/A/PA, ATmega88PB, "
     "ATmega168/A/P/PA, ATmega168PB, ATmega328, ATmega328PB, ATmega165, ATmega325, ATmega3250, ATmega645, "
     "ATmega6450, AT90CAN128, BRIMOTM162, ATmega329, ATmega3290, ATmega649, ATmega6490, ATmega640, ATmega1280, "
     "ATmega1281, ATmega128RFA1, ATmega2560, ATmega2561, ATtiny25, ATtiny45, ATtiny85, AT90PWM2/3, ATmega164, "
     "ATmega324, ATmega324PB, ATmega644, ATtiny24, ATtiny44, ATtiny84, AT90CAN32, AT90CAN64, AT90PWM316, "
     "ATtiny261, ATtiny461, ATtiny861, ATtiny87, ATtiny167, ATtiny43U, ATmega16M1, ATmega32M1, ATmega32C1, "
     "ATmega64M1, ATmega64C1, ATmega16U4, ATmega32U4, AT90USB646, AT90USB1286, ATmega1284"},
    {"efSRFCBA", Same, "01100100", Standard, "ATtiny2313, ATtiny4313"},
    {"KQ+eSRBA", Same, "01101010", Standard, "ATtiny13"},
    {"+QPONSRA", Same, "11001101", Standard, "ATmega406"},
    {"ef1RFCBA", Same, "01100010", Standard, "ATtiny1634, ATtiny441, ATtiny841"},
    {"efSR11BA", Same, "01101110", Standard, "ATtiny828, ATtiny48, ATtiny88"},
    {"efSRFCBA", Same, "01011110", Standard,
     "ATmega8U2, ATmega16U2, ATmega32U2, ATmega32U6, AT90USB82, AT90USB162"},
    {"1111jf+D", Same, "11111111", TpiConfiguration, "ATtiny104, ATtiny102"},
    {"11111f+D", Same, "11111111", TpiConfiguration, "ATtiny4, ATtiny5, ATtiny9, ATtiny10"},
    {"1ihg1f+D", Same, "11111111", TpiConfiguration, "ATtiny20, ATtiny40"},
};

// Extended fuse: devices without one
constexpr std::string_view NoExtFuse =
    "ATtiny12, ATtiny15, ATtiny22, ATtiny26, AT90S1200, AT90S2313, AT90S2323, AT90S2343, AT90S2333, AT90S4433, "
    "AT90S4414, AT90S8535, AT90S8515, ATmega8, ATmega8515, ATmega8535, ATmega32, ATmega16, ATmega103, "
    "ATmega323, ATmega161, ATmega163, BRIMOT8515, ATtiny104, ATtiny102, ATtiny4, ATtiny5, ATtiny9, ATtiny10, "
    "ATtiny20, ATtiny40";

// Extended fuse: write layout, read layout, default, instructions, devices
constexpr FuseRow ExtFuses[] = {
    {"111111$+", "xxxxxx$+", "11111101", Standard, "ATmega64"},
    {"111111$+", Same, "11111101", Standard, "ATmega128"},
    // Read back with undefined unused bits, so the written byte is not checked.
    {"111dihg1", "xxxdihgx", "11111111", Standard, "ATmega162, BRIMOTM162"},
    {"11111hgD", "xxxx1hgD", "11111111", Standard, "ATmega169, ATmega325, ATmega3250, ATmega645, ATmega6450"},
    {"111d1hg1", "xxxd1hgx", "11111111", Standard, "ATtiny13"},
    {"1111111j", "xxxxxxxj", "11111111", Standard, "ATtiny2313, ATtiny4313, ATmega48/P/A/PA, ATmega48PB"},
    {"11111PON", "xxxxxPON", "11111001", Standard,
     "ATmega88/P/A/PA, ATmega88PB, ATmega168/A/P/PA, ATmega168PB"},
    {"111111hg", "xxxxx1hg", "11111111", Standard, "ATmega328"},
    {"1111^1hg", "xxxx^1hg", "11110111", Standard, "ATmega328PB"},
    // Read back with undefined unused bits, so the written byte is not checked.
    {"11111hg1", "xxxxxhgx", "11111111", Standard, "ATmega165"},
    {"1111ihg1", "xxxxihg1", "11111111", Standard, "AT90CAN128, AT90CAN32, AT90CAN64"},
    {"11111hgD", Same, "11111111", Standard, "ATmega329, ATmega3290, ATmega649, ATmega6490"},
    {"111111hg", Same, "11111111", Standard,
     "ATmega640, ATmega1280, ATmega1281, ATmega2560, ATmega2561, ATmega164, ATmega324, ATmega644, ATmega1284"},
    {"11111ihg", Same, "11111111", Standard, "ATmega128RFA1"},
    {"1111111j", Same, "11111111", Standard,
     "ATtiny25, ATtiny45, ATtiny85, ATtiny24, ATtiny44, ATtiny84, ATtiny261, ATtiny461, ATtiny861, ATtiny87, "
     "ATtiny167, ATtiny48, ATtiny88, ATtiny43U"},
    {"lmno1PON", Same, "11111001", Standard, "AT90PWM2/3, AT90PWM316"},
    {"1111^1hg", Same, "11110111", Standard, "ATmega324PB"},
    // Never used: the device has no extended fuse feature.
    {"", "", "", Standard, "ATmega406"},
    {"111uvwxj", Same, "11111111", Standard, "ATtiny1634"},
    {"yz%uvwxj", Same, "11111111", Standard, "ATtiny441, ATtiny841"},
    {"uvwx1PON", Same, "11111111", Standard, "ATtiny828"},
    {"11rstihg", Same, "11111111", Standard, "ATmega16M1, ATmega32M1, ATmega32C1, ATmega64M1, ATmega64C1"},
    {"1111pihg", Same, "11110100", Standard, "ATmega8U2, ATmega16U2, ATmega32U2, AT90USB82, AT90USB162"},
    {"1111pihg", Same, "11110011", Standard, "ATmega16U4, ATmega32U4, ATmega32U6, AT90USB646, AT90USB1286"},
};

// High fuse: devices without one
constexpr std::string_view NoHighFuse =
    "ATtiny12, ATtiny15, ATtiny22, AT90S1200, AT90S2313, AT90S2323, AT90S2343, AT90S2333, AT90S4433, "
    "AT90S4414, AT90S8535, AT90S8515, ATmega103, ATmega161, BRIMOT8515, ATtiny104, ATtiny102, ATtiny4, "
    "ATtiny5, ATtiny9, ATtiny10, ATtiny20, ATtiny40";

// High fuse: write layout, read layout, default, instructions, devices
constexpr FuseRow HighFuses[] = {
    {"111DKQIH", Same, "11110111", Standard, "ATtiny26"},
    {"D+0!QPON", Same, "11011001", Standard, "ATmega8"},
    {"a+0!QPON", Same, "11011001", Standard, "ATmega8515"},
    {"b+0!QPON", Same, "11011001", Standard, "ATmega8535"},
    {"GZ0!QPON", Same, "10011001", Standard, "ATmega32, ATmega16, ATmega64, ATmega128"},
    {"GZ11QPON", "GZxxQPON", "11111111", Standard, "ATmega323"},
    {"11111PON", "xxxxxPON", "11111111", Standard, "ATmega163"},
    {"GZK+QPON", Same, "10011001", Standard,
     "ATmega162, ATmega165, BRIMOTM162, ATmega329, ATmega3290, ATmega649, ATmega6490, ATmega640, ATmega1280, "
     "ATmega1281, ATmega128RFA1, ATmega2560, ATmega2561, ATmega164, ATmega324, ATmega324PB, ATmega644, "
     "ATmega16U4, ATmega32U4, ATmega32U6, AT90USB646, AT90USB1286, ATmega1284"},
    {"GZ0+QPON", Same, "10011001", Standard,
     "ATmega169, ATmega325, ATmega3250, ATmega645, ATmega6450, AT90CAN128, AT90CAN32, AT90CAN64"},
    {"111jkhgD", "xxxjkhgD", "11111111", Standard, "ATtiny13"},
    {"kQK+1hgD", Same, "11011111", Standard, "ATtiny2313, ATtiny4313"},
    {"DkK+Q1hg", Same, "11011111", Standard,
     "ATmega48/P/A/PA, ATmega48PB, ATmega88/P/A/PA, ATmega88PB, ATmega168/A/P/PA, ATmega168PB, ATtiny25, "
     "ATtiny45, ATtiny85, ATtiny261, ATtiny1634, ATtiny441, ATtiny828, ATtiny841, ATtiny461, ATtiny861, "
     "ATtiny87, ATtiny167, ATtiny48, ATtiny88, ATtiny43U"},
    {"DkK+QPON", Same, "11011001", Standard,
     "ATmega328, ATmega328PB, ATmega16M1, ATmega32M1, ATmega32C1, ATmega64M1, ATmega64C1"},
    {"DkK+Qihg", Same, "11011111", Standard, "AT90PWM2/3, ATtiny24, ATtiny44, ATtiny84, AT90PWM316"},
    {"111111GZ", Same, "11111110", Standard, "ATmega406"},
    // These chips have debugWIRE in place of JTAG, so RSTDISBL and DWEN hold the top bits.
    {"kDK+QPON", Same, "11011001", Standard, "ATmega8U2, ATmega16U2, ATmega32U2, AT90USB82, AT90USB162"},
};

// Lock bits: write layout, read layout, default, instructions, devices
constexpr FuseRow LockBits[] = {
    {"11111UT1", Same, "11111111", OldestLockOrLow, "ATtiny12"},
    {"11111UT1", "xxxxxUTx", "11111111", OldestLockOrLow, "ATtiny15, AT90S2333, AT90S4433, ATmega103"},
    // The fuse and lock read gives lock bit 1 in bit 7 and lock bit 2 in bit 6.
    {"11111UT1", "TUxxxxxx", "11111111", OldestLockOrLow, "ATtiny22, AT90S2323, AT90S2343, AT90S8535"},
    {"111111UT", "xxxxxxUT", "11111111", LockInSecondByte, "ATtiny26"},
    {"111111UT", "xxxxxxUT", "11111111", Standard, "ATtiny13, ATtiny2313, ATtiny4313, ATtiny25, ATtiny85"},
    // These chips have no instruction that reads their lock bits.
    {"11111UT1", "xxxxxxxx", "11111111", OldestLockOrLow,
     "AT90S1200, AT90S2313, AT90S4414, AT90S8515, BRIMOT8515"},
    {"11YXWVUT", "xxYXWVUT", "11111111", Standard,
     "ATmega8, ATmega8515, ATmega8535, ATmega32, ATmega64, ATmega128, ATmega161, ATmega163, ATmega162, "
     "ATmega169, ATmega88/P/A/PA, ATmega88PB, ATmega168/A/P/PA, ATmega168PB, ATmega328, ATmega328PB, "
     "ATmega165, ATmega325, ATmega3250, ATmega645, ATmega6450, AT90CAN128, BRIMOTM162, ATmega329, ATmega3290, "
     "ATmega649, ATmega6490, ATmega640, ATmega1280, ATmega1281, ATmega128RFA1, ATmega2560, ATmega2561, "
     "AT90PWM2/3, ATmega164, ATmega324, ATmega324PB, ATmega644, ATmega406, AT90CAN32, AT90CAN64, AT90PWM316, "
     "ATmega8U2, ATmega16U2, ATmega32U2, ATmega16U4, ATmega32U4, ATmega32U6, AT90USB646, AT90USB1286, "
     "AT90USB82, AT90USB162, ATmega1284, ATtiny828"},
    {"11YXWVUT", "xxYXWVUT", "11111111", AlternateLock,
     "ATmega16, ATmega323, ATmega16M1, ATmega32M1, ATmega32C1, ATmega64M1, ATmega64C1"},
    {"111111UT", "xxXXXXUT", "11111111", Standard, "ATmega48/P/A/PA, ATmega48PB"},
    {"111111UT", Same, "11111111", Standard,
     "ATtiny45, ATtiny24, ATtiny44, ATtiny84, ATtiny261, ATtiny1634, ATtiny441, ATtiny841, ATtiny461, "
     "ATtiny861, ATtiny87, ATtiny167, ATtiny48, ATtiny88, ATtiny43U, ATtiny104, ATtiny102, ATtiny4, ATtiny5, "
     "ATtiny9, ATtiny10, ATtiny20, ATtiny40"},
};

struct UpdiDefaultsRow {
    std::string_view Fuse02;
    std::string_view Fuse05;
    std::string_view Fuse06;
    std::string_view Devices;
};

// UPDI fuse defaults as two hex digits: FUSE02, FUSE05, FUSE06, devices
constexpr UpdiDefaultsRow UpdiDefaults[] = {
    {"02", "F6", "07",
     "ATmega3208, ATmega3209, ATmega4808, ATmega4809, ATmega1609, ATmega1608, ATmega809, ATmega808, ATtiny214, "
     "ATtiny414, ATtiny814, ATtiny417, ATtiny817, ATtiny416, ATtiny816, ATtiny212, ATtiny412, ATtiny1614, "
     "ATtiny1616, ATtiny1617, ATtiny3216, ATtiny3217"},
    {"02", "C4", "07",
     "ATtiny202, ATtiny402, ATtiny204, ATtiny404, ATtiny804, ATtiny1604, ATtiny807, ATtiny1607, ATtiny406, "
     "ATtiny806, ATtiny1606"},
    {"7E", "F6", "FF",
     "ATtiny1624, ATtiny1626, ATtiny1627, ATtiny824, ATtiny826, ATtiny827, ATtiny424, ATtiny426, ATtiny427, "
     "ATtiny3224, ATtiny3226, ATtiny3227"},
    {"00", "C0", "00",
     "AVR128DA32, AVR128DA28, AVR128DA48, AVR128DA64, AVR32DA32, AVR32DA28, AVR32DA48, AVR64DA28, AVR64DA32, "
     "AVR64DA48, AVR64DA64"},
    {"00", "C0", "08",
     "AVR128DB32, AVR128DB28, AVR128DB48, AVR128DB64, AVR64DB28, AVR64DB32, AVR64DB48, AVR64DB64, AVR32DB28, "
     "AVR32DB32, AVR32DB48"},
    {"00", "D0", "08",
     "AVR64DD28, AVR64DD32, AVR64DD14, AVR64DD20, AVR32DD32, AVR32DD28, AVR32DD20, AVR32DD14, AVR16DD28, "
     "AVR16DD32, AVR16DD20, AVR16DD14"},
    {"00", "D0", "07",
     "AVR64EA28, AVR64EA32, AVR64EA48, AVR32EA28, AVR32EA32, AVR32EA48, AVR16EA28, AVR16EA32, AVR16EA48, "
     "AVR16EB14, AVR16EB20, AVR16EB28, AVR16EB32"},
};

struct UpdiFuseBitsRow {
    TUpdiFuseBits Bits;
    std::string_view Devices;
};

// The bits of FUSE0 to FUSE10 that each UPDI device implements, from the FUSE_t bit
// masks of avr-libc's io headers (avr-libc 2.2) and avrdude.conf's bitmask; 00 where
// the byte is reserved. FUSE4 counts only where the fuse editor offers TCD0CFG. The
// lock byte FUSE10 counts whole; the AVR Dx and Ex devices have their four-byte key
// instead.
constexpr UpdiFuseBitsRow UpdiFuseBitsRows[] = {
    {{0xFF, 0xFF, 0x83, 0x00, 0xFF, 0xCD, 0x07, 0xFF, 0xFF, 0x00, 0xFF},
     "ATtiny202, ATtiny402, ATtiny214, ATtiny414, ATtiny814, ATtiny417, ATtiny817, ATtiny416, ATtiny816, "
     "ATtiny212, ATtiny412, ATtiny1614, ATtiny1616, ATtiny1617, ATtiny3216, ATtiny3217"},
    {{0xFF, 0xFF, 0x83, 0x00, 0x00, 0xCD, 0x07, 0xFF, 0xFF, 0x00, 0xFF},
     "ATtiny204, ATtiny404, ATtiny804, ATtiny1604, ATtiny807, ATtiny1607, ATtiny406, ATtiny806, ATtiny1606"},
    {{0xFF, 0xFF, 0x83, 0x00, 0x00, 0xDD, 0x07, 0xFF, 0xFF, 0x00, 0xFF},
     "ATtiny1624, ATtiny1626, ATtiny1627, ATtiny824, ATtiny826, ATtiny827, ATtiny424, ATtiny426, ATtiny427, "
     "ATtiny3224, ATtiny3226, ATtiny3227"},
    // SYSCFG0 bit 2 is reserved and reads 1 whatever was written.
    {{0xFF, 0xFF, 0x83, 0x00, 0x00, 0xC9, 0x07, 0xFF, 0xFF, 0x00, 0xFF},
     "ATmega3208, ATmega3209, ATmega4808, ATmega4809, ATmega1609, ATmega1608, ATmega809, ATmega808"},
    {{0xFF, 0xFF, 0x07, 0x00, 0x00, 0xED, 0x07, 0xFF, 0xFF, 0x00, 0xFF},
     "AVR128DA32, AVR128DA28, AVR128DA48, AVR128DA64, AVR32DA32, AVR32DA28, AVR32DA48, AVR64DA28, AVR64DA32, "
     "AVR64DA48, AVR64DA64"},
    {{0xFF, 0xFF, 0x07, 0x00, 0x00, 0xED, 0x1F, 0xFF, 0xFF, 0x00, 0xFF},
     "AVR128DB32, AVR128DB28, AVR128DB48, AVR128DB64, AVR64DB28, AVR64DB32, AVR64DB48, AVR64DB64, AVR32DB28, "
     "AVR32DB32, AVR32DB48"},
    {{0xFF, 0xFF, 0x07, 0x00, 0x00, 0xF9, 0x1F, 0xFF, 0xFF, 0x00, 0xFF},
     "AVR64DD28, AVR64DD32, AVR64DD14, AVR64DD20, AVR32DD32, AVR32DD28, AVR32DD20, AVR32DD14, AVR16DD28, "
     "AVR16DD32, AVR16DD20, AVR16DD14"},
    {{0xFF, 0xFF, 0x08, 0x00, 0x00, 0xF9, 0x07, 0xFF, 0xFF, 0x00, 0xFF},
     "AVR64EA28, AVR64EA32, AVR64EA48, AVR32EA28, AVR32EA32, AVR32EA48, AVR16EA28, AVR16EA32, AVR16EA48, "
     "AVR16EB14, AVR16EB20, AVR16EB28, AVR16EB32"},
};

// User Rows whose size is not one EEPROM page: the AVR EA and EB rows (feature
// element 41) hold 64 bytes, and the tinyAVR 2-series row holds 32 bytes also
// where the EEPROM page is 64 bytes.
constexpr unsigned FeatureUserRowOf64 = 41;
constexpr std::uint32_t UserRowOf64 = 64;
constexpr std::uint32_t UserRowOf32 = 32;
constexpr std::string_view UserRowsOf32 = "ATtiny3224, ATtiny3226, ATtiny3227";

struct EditorRow {
    TFuseEditorKind Editor;
    std::string_view Devices;
};

// Classic fuse editors; UPDI devices keep the base form and every other classic or
// TPI device uses the ATmega128 form.
constexpr EditorRow Editors[] = {
    {TFuseEditorKind::Ftiny1011, "ATtiny12, ATtiny15, ATtiny28"},
    {TFuseEditorKind::F8535tiny22, "ATtiny22, AT90S2323, AT90S2343, AT90S8535"},
    {TFuseEditorKind::BaseFuseForm, "AT90S1200, AT90S2313, AT90S4414, AT90S8515, BRIMOT8515"},
    {TFuseEditorKind::Ftiny2, "AT90S2333, AT90S4433"},
    {TFuseEditorKind::Fmega103, "ATmega103"},
    {TFuseEditorKind::Fmega83163, "ATmega323, ATmega161, ATmega163"},
};

struct NoPollRow {
    std::span<const std::uint8_t> Values;
    std::string_view Devices;
};

// EEPROM values that cannot be data-polled; every other classic device has ClassicNoPoll,
// the TPI and UPDI devices none.
constexpr std::uint8_t ClassicNoPoll[] = {0x7F, 0x80};
constexpr std::uint8_t Mega103NoPoll[] = {0x7F, 0x80, 0xFF};
constexpr NoPollRow NoPollExceptions[] = {
    {{}, "AT90S1200"},
    {Mega103NoPoll, "ATmega103"},
};

// Items separated by ", ", as the tables write device names and signatures.
std::vector<std::string_view> SplitList(std::string_view items) {
    constexpr std::string_view separator = ", ";
    std::vector<std::string_view> parts;
    while (!items.empty()) {
        const std::size_t end = items.find(separator);
        parts.push_back(items.substr(0, end));
        if (end == std::string_view::npos) break;
        items.remove_prefix(end + separator.size());
    }
    return parts;
}

[[noreturn]] void TableFault(std::string_view table, std::string_view name) {
    throw Exception("Device table: " + std::string(name) + " is missing from or repeated in " + std::string(table));
}

// The one row of a table that lists the device; with allowNone also none.
template <typename Row, std::size_t N>
const Row* RowFor(const Row (&rows)[N], std::string_view name, std::string_view table, bool allowNone = false) {
    const Row* found = nullptr;
    for (const Row& row : rows) {
        if (!ListHolds(row.Devices, name)) continue;
        if (found != nullptr) TableFault(table, name);
        found = &row;
    }
    if (found == nullptr && !allowNone) TableFault(table, name);
    return found;
}

template <typename Fuse, std::size_t N>
std::optional<Fuse> FuseFor(const FuseRow (&rows)[N], std::string_view without, std::string_view name,
                            std::string_view table, Instructions standard) {
    const FuseRow* row = RowFor(rows, name, table, true);
    if (ListHolds(without, name) == (row != nullptr)) TableFault(table, name);
    if (row == nullptr) return std::nullopt;
    const Instructions& commands = row->Commands.Write.empty() ? standard : row->Commands;
    const std::string_view readLayout = row->ReadLayout == Same ? row->WriteLayout : row->ReadLayout;
    return Fuse(std::string(row->WriteLayout), std::string(readLayout), std::string(commands.Write),
                std::string(commands.Read), std::string(row->Default));
}

TDeviceOptions DelayRecord(std::string_view name) {
    return TDeviceOptions(0, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          RowFor(DelayRecords, name, "DelayRecords")->Timings);
}

TDeviceOptions SelectableRecord(std::string_view name, std::uint16_t mask) {
    const TDeviceFeatures features = RowFor(FeatureSets, name, "FeatureSets")->Features;
    const DelayRow* delays = RowFor(Delays, name, "Delays", true);
    const TTimings timings = delays != nullptr ? delays->Timings : OtherDelays;

    if ((mask & ModeUpdi) != 0) {
        const UpdiDefaultsRow* updi = RowFor(UpdiDefaults, name, "UpdiDefaults");
        RowFor(UpdiFuseBitsRows, name, "UpdiFuseBits");
        TFuseOptions defaults("00", "00", std::string(updi->Fuse02), std::string(updi->Fuse05),
                              std::string(updi->Fuse06));
        return TDeviceOptions(mask, features, std::move(defaults), std::nullopt, std::nullopt, std::nullopt, timings);
    }

    TDeviceOptions record(mask, features,
                          FuseFor<TFuseOptions>(LowFuses, NoLowFuse, name, "LowFuses", StandardLow),
                          FuseFor<TLockBits>(LockBits, {}, name, "LockBits", StandardLock),
                          FuseFor<TExtFuses>(ExtFuses, NoExtFuse, name, "ExtFuses", StandardExt),
                          FuseFor<THighFuses>(HighFuses, NoHighFuse, name, "HighFuses", StandardHigh),
                          timings);
    if ((mask & ModeTpi) == 0) {
        if (const NoPollRow* row = RowFor(NoPollExceptions, name, "NoPollExceptions", true)) {
            for (std::uint8_t value : row->Values) record.NoPollValues.set(value);
        } else {
            for (std::uint8_t value : ClassicNoPoll) record.NoPollValues.set(value);
        }
    }
    return record;
}

void SetChoiceLists(TDevice& device) {
    for (const TChoiceList& list : FuseChoiceLists()) {
        if (!ListHolds(list.Devices, device.Name)) continue;
        std::string* field = nullptr;
        switch (list.Kind) {
            case TChoiceListKind::BootSize: field = &device.BootSizeHelp; break;
            case TChoiceListKind::BodLevel: field = &device.BodLevelHelp; break;
            case TChoiceListKind::UlpOsc: field = &device.UlpOscHelp; break;
            case TChoiceListKind::Clock: field = &device.ClockHelp; break;
        }
        if (!field->empty()) TableFault("FuseChoiceLists", device.Name);
        *field = list.Text;
    }
}

TFuseEditorKind EditorFor(std::string_view name, std::uint16_t deviceMask) {
    if (const EditorRow* row = RowFor(Editors, name, "Editors", true)) return row->Editor;
    return deviceMask == ModeUpdi ? TFuseEditorKind::BaseFuseForm : TFuseEditorKind::Atmega128f;
}

}  // namespace

void TDeviceList::Populate() {
    devices_.reserve(devices_.size() + std::size(Devices));
    for (const DeviceRow& row : Devices) {
        const MaskRow* masks = RowFor(Masks, row.Name, "Masks");
        std::vector<TDeviceOptions> records;
        for (std::uint16_t mask : masks->Records.All())
            records.push_back(mask == 0 ? DelayRecord(row.Name) : SelectableRecord(row.Name, mask));
        Add(TDevice(std::string(row.Name), masks->DeviceMask, row.CalibrationBytes, row.FlashSize, row.EepromSize,
                    std::move(records)));

        TDevice& device = Last();
        for (std::string_view signature : SplitList(row.Signatures)) device.Signatures.emplace_back(signature);
        device.FlashPageSize = row.FlashPageSize;
        device.EepromPageSize = row.EepromPageSize;
        SetChoiceLists(device);
        device.FuseEditor = EditorFor(row.Name, masks->DeviceMask);
    }
}

std::uint32_t UserRowSize(const TDevice& device) {
    if (device.HasFeature(ModeUpdi, FeatureUserRowOf64)) return UserRowOf64;
    if (ListHolds(UserRowsOf32, device.Name)) return UserRowOf32;
    return static_cast<std::uint32_t>(device.EepromPageSize);
}

const TUpdiFuseBits& UpdiFuseBits(const TDevice& device) {
    return RowFor(UpdiFuseBitsRows, device.Name, "UpdiFuseBits")->Bits;
}

}  // namespace telvari
