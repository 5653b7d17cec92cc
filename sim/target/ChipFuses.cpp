#include "sim/target/ChipFuses.h"

#include "core/TextHelpers.h"

namespace telvari::sim {

namespace {

struct ChipRow {
    TFuseSlot Slot;
    std::uint8_t Kept;
    std::string_view ReadOrder;
    std::string_view Devices;
};

// The bytes whose chips keep fewer than eight bits, or read them elsewhere. Kept
// bits are avrdude.conf's bitmask (upstream src/avrdude.conf.in) of the byte;
// where avrdude.conf has no part, the datasheet's. Read orders are the
// datasheets' "Read Lock and Fuse Bits" instructions. Every byte not listed keeps
// all eight bits in place.
constexpr ChipRow Rows[] = {
    // Low fuse; the configuration byte of the TPI chips.
    // 58 00 00 00 answers "12Sx xxxF": SPIEN in bit 5, FSTRT (RCEN) in bit 0.
    {TFuseSlot::Low, 0x21, "xx5xxxx0", "AT90S2323, AT90S2343, AT90S8535, ATtiny22"},
    {TFuseSlot::Low, 0x07, "", "ATtiny10, ATtiny4, ATtiny5, ATtiny9"},
    {TFuseSlot::Low, 0x2B, "", "ATmega103"},
    {TFuseSlot::Low, 0x0F, "", "ATtiny102, ATtiny104"},
    {TFuseSlot::Low, 0x3F, "", "AT90S2333, AT90S4433"},
    // Read as "xDCB 1987": bit 3 reads 1.
    {TFuseSlot::Low, 0x77, "", "ATmega161"},
    {TFuseSlot::Low, 0x77, "", "ATtiny20, ATtiny40"},
    {TFuseSlot::Low, 0xDF, "", "ATtiny1634, ATtiny441, ATtiny841"},
    {TFuseSlot::Low, 0xEF, "", "ATmega163"},
    {TFuseSlot::Low, 0xF3, "", "ATtiny15, ATtiny828"},
    // High fuse.
    {TFuseSlot::High, 0x03, "", "ATmega406"},
    {TFuseSlot::High, 0x07, "", "ATmega163"},
    {TFuseSlot::High, 0x1F, "", "ATtiny13, ATtiny26"},
    // Extended fuse.
    {TFuseSlot::Ext, 0x01, "",
     "ATmega48/P/A/PA, ATmega48PB, ATtiny167, ATtiny2313, ATtiny24, ATtiny25, ATtiny261, ATtiny4313, ATtiny43U, "
     "ATtiny44, ATtiny45, ATtiny461, ATtiny48, ATtiny84, ATtiny85, ATtiny861, ATtiny87, ATtiny88"},
    {TFuseSlot::Ext, 0x03, "", "ATmega128, ATmega64"},
    {TFuseSlot::Ext, 0x07, "",
     "ATmega1280, ATmega1281, ATmega1284, ATmega128RFA1, ATmega164, ATmega168/A/P/PA, ATmega168PB, ATmega2560, "
     "ATmega2561, ATmega324, ATmega3250, ATmega325, ATmega328, ATmega3290, ATmega329, ATmega640, ATmega644, "
     "ATmega6450, ATmega645, ATmega6490, ATmega649, ATmega88/P/A/PA, ATmega88PB"},
    // ATmega32U6 shares the AT90USB datasheet, which avrdude.conf follows for the others.
    {TFuseSlot::Ext, 0x0F, "",
     "AT90CAN128, AT90CAN32, AT90CAN64, AT90USB1286, AT90USB162, AT90USB646, AT90USB82, ATmega165, ATmega169, "
     "ATmega16U2, ATmega16U4, ATmega324PB, ATmega328PB, ATmega32U2, ATmega32U4, ATmega32U6, ATmega8U2"},
    {TFuseSlot::Ext, 0x1E, "", "ATmega162, BRIMOTM162"},
    {TFuseSlot::Ext, 0x1F, "", "ATtiny1634"},
    {TFuseSlot::Ext, 0x3F, "", "ATmega16M1, ATmega32C1, ATmega32M1, ATmega64C1, ATmega64M1"},
    {TFuseSlot::Ext, 0xF7, "", "AT90PWM2/3, AT90PWM316, ATtiny828"},
    // Lock bits. The TPI chips' NVLOCK byte holds two bits; avrdude.conf has no lock
    // byte for them, nor any part ATmega323, ATmega32U6 and ATmega406, whose
    // datasheets give six lock bits.
    {TFuseSlot::Lock, 0x03, "",
     "ATmega48/P/A/PA, ATmega48PB, ATtiny13, ATtiny1634, ATtiny167, ATtiny2313, ATtiny24, ATtiny25, ATtiny261, "
     "ATtiny26, ATtiny4313, ATtiny43U, ATtiny441, ATtiny44, ATtiny45, ATtiny461, ATtiny48, ATtiny841, ATtiny84, "
     "ATtiny85, ATtiny861, ATtiny87, ATtiny88, ATtiny104, ATtiny102, ATtiny4, ATtiny5, ATtiny9, ATtiny10, "
     "ATtiny20, ATtiny40"},
    {TFuseSlot::Lock, 0x06, "", "AT90S2333, AT90S4433, ATmega103, ATtiny12, ATtiny15"},
    // "12Sx xxxF": lock bit 1 in bit 7, lock bit 2 in bit 6.
    {TFuseSlot::Lock, 0x06, "12xxxxxx", "AT90S2323, AT90S2343, AT90S8535, ATtiny22"},
    // No serial instruction reads these lock bits.
    {TFuseSlot::Lock, 0x06, "xxxxxxxx", "AT90S1200, AT90S2313, AT90S4414, AT90S8515, BRIMOT8515"},
    {TFuseSlot::Lock, 0x3F, "",
     "AT90CAN128, AT90CAN32, AT90CAN64, AT90PWM2/3, AT90PWM316, AT90USB1286, AT90USB162, AT90USB646, AT90USB82, "
     "ATmega1280, ATmega1281, ATmega1284, ATmega128RFA1, ATmega128, ATmega161, ATmega162, ATmega163, ATmega164, "
     "ATmega165, ATmega168/A/P/PA, ATmega168PB, ATmega169, ATmega16M1, ATmega16U2, ATmega16U4, ATmega16, "
     "ATmega2560, ATmega2561, ATmega324PB, ATmega324, ATmega3250, ATmega325, ATmega328PB, ATmega328, ATmega3290, "
     "ATmega329, ATmega32C1, ATmega32M1, ATmega32U2, ATmega32U4, ATmega32, ATmega640, ATmega644, ATmega6450, "
     "ATmega645, ATmega6490, ATmega649, ATmega64C1, ATmega64M1, ATmega64, ATmega8515, ATmega8535, "
     "ATmega88/P/A/PA, ATmega88PB, ATmega8U2, ATmega8, ATtiny828, BRIMOTM162, ATmega323, ATmega32U6, ATmega406"},
};

// avrdude.conf's max_write_delay of the oldest chips' fuse and lock bytes; the
// others write theirs within the datasheets' tWD_FUSE of 4.5 ms.
constexpr std::string_view SlowFuseWriters = "AT90S1200, AT90S2323, AT90S2333, AT90S2343, AT90S4433, ATtiny22";
constexpr int SlowFuseWriteMs = 20;
constexpr int FuseWriteMs = 5;

}  // namespace

TChipFuseCells ChipFuseCells(std::string_view device, TFuseSlot slot) {
    for (const ChipRow& row : Rows)
        if (row.Slot == slot && ListHolds(row.Devices, device)) return {row.Kept, row.ReadOrder};
    return {};
}

int ChipFuseWriteMs(std::string_view device) {
    return ListHolds(SlowFuseWriters, device) ? SlowFuseWriteMs : FuseWriteMs;
}

}  // namespace telvari::sim
