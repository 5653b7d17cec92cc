/*
 * Supplies a fixed table of fuse choices for AVR microcontrollers, covering boot size, brown-out
 * level, ultra-low-power oscillator and clock source. An entry joins a kind, a comma-separated
 * device list and a text of "bits : meaning" lines split by CR LF, with none after the last.
 * Boot-size, brown-out and oscillator lists count down without gaps, so position 2 under "11" is
 * 01 and under "111" is 101. Clock lists count up and many skip codes: for ATmega162, position 1
 * is 0010, so only the printed bits identify that choice. Device lists may shorten variants, as in
 * "ATmega48/P/A/PA", so one item can cover several parts.
 */
#include "core/FuseChoiceLists.h"

namespace telvari {

namespace {

// Each list holds every code once, in descending order for boot size and brown-out level,
// since the editors take a choice's bits from its position.
constexpr TChoiceList Lists[] = {
    {TChoiceListKind::BootSize,
     "ATmega8, ATmega8515, ATmega8535, ATmega88/P/A/PA, ATmega88PB, AT90PWM2/3, ATtiny828",
     "11 : 128 Words - 4 Pages\r\n"
     "10 : 256 Words - 8 Pages\r\n"
     "01 : 512 Words - 16 Pages\r\n"
     "00 : 1024 Words - 32 Pages"},
    {TChoiceListKind::BootSize,
     "ATmega32, ATmega323, ATmega328, ATmega328PB, ATmega325, ATmega3250, ATmega329, ATmega3290, ATmega649, "
     "ATmega6490, ATmega324, ATmega324PB, AT90PWM316, ATmega16M1, ATmega32M1, ATmega32C1, ATmega8U2, "
     "ATmega16U2, ATmega32U2, ATmega16U4, ATmega32U4, ATmega32U6",
     "11 : 256 Words - 4 Pages\r\n"
     "10 : 512 Words - 8 Pages\r\n"
     "01 : 1024 Words - 16 Pages\r\n"
     "00 : 2048 Words - 32 Pages"},
    {TChoiceListKind::BootSize,
     "ATmega16, ATmega163, ATmega162, ATmega169, ATmega168/A/P/PA, ATmega168PB, ATmega165, BRIMOTM162, "
     "ATmega164",
     "11 : 128 Words - 2 Pages\r\n"
     "10 : 256 Words - 4 Pages\r\n"
     "01 : 512 Words - 8 Pages\r\n"
     "00 : 1024 Words - 16 Pages"},
    {TChoiceListKind::BootSize,
     "ATmega64, ATmega128, ATmega645, ATmega6450, AT90CAN128, ATmega640, ATmega1280, ATmega1281, "
     "ATmega128RFA1, ATmega2560, ATmega2561, ATmega644, ATmega406, AT90CAN32, AT90CAN64, ATmega64M1, "
     "ATmega64C1, AT90USB646, AT90USB1286, AT90USB82, AT90USB162, ATmega1284",
     "11 : 512 Words - 4 Pages\r\n"
     "10 : 1024 Words - 8 Pages\r\n"
     "01 : 2048 Words - 16 Pages\r\n"
     "00 : 4096 Words - 32 Pages"},
    {TChoiceListKind::BodLevel,
     "ATmega162, BRIMOTM162",
     "111 : BOD disabled\r\n"
     "110 : 1.8v\r\n"
     "101 : 2.7v\r\n"
     "100 : 4.3v\r\n"
     "011 : 2.3v"},
    {TChoiceListKind::BodLevel,
     "ATmega169, ATtiny2313, ATtiny4313, ATmega48/P/A/PA, ATmega48PB, ATmega88/P/A/PA, ATmega88PB, "
     "ATmega168/A/P/PA, ATmega168PB, ATmega328, ATmega328PB, ATmega165, ATmega325, ATmega3250, ATmega645, "
     "ATmega6450, ATmega329, ATmega3290, ATmega649, ATmega6490, ATmega640, ATmega1280, ATmega1281, ATmega2560, "
     "ATmega2561, ATtiny25, ATtiny45, ATtiny85, ATmega164, ATmega324, ATmega324PB, ATmega644, ATtiny261, "
     "ATtiny461, ATtiny861, ATtiny87, ATtiny167, ATtiny48, ATtiny88, ATtiny43U, ATmega1284",
     "111 : BOD disabled\r\n"
     "110 : 1.8v\r\n"
     "101 : 2.7v\r\n"
     "100 : 4.3v"},
    {TChoiceListKind::BodLevel,
     "ATtiny13",
     "11 : BOD disabled\r\n"
     "10 : 1.8v\r\n"
     "01 : 2.7v\r\n"
     "00 : 4.3v"},
    {TChoiceListKind::BodLevel,
     "AT90CAN128, AT90CAN32, AT90CAN64",
     "111 : BOD disabled\r\n"
     "110 : 4.1v\r\n"
     "101 : 4.0v\r\n"
     "100 : 3.9v\r\n"
     "011 : 3.8v\r\n"
     "010 : 2.7v\r\n"
     "001 : 2.6v\r\n"
     "000 : 2.5v"},
    {TChoiceListKind::BodLevel,
     "ATmega128RFA1",
     "111 : BOD disabled\r\n"
     "110 : 1.8v\r\n"
     "101 : 1.9v\r\n"
     "100 : 2.0v\r\n"
     "011 : 2.1v\r\n"
     "010 : 2.2v\r\n"
     "001 : 2.3v\r\n"
     "000 : 2.4v"},
    {TChoiceListKind::BodLevel,
     "AT90PWM2/3, AT90PWM316",
     "111 : BOD disabled\r\n"
     "110 : 4.5v\r\n"
     "101 : 2.7v\r\n"
     "100 : 4.3v\r\n"
     "011 : 4.4v\r\n"
     "010 : 4.2v\r\n"
     "001 : 2.8v\r\n"
     "000 : 2.6v"},
    {TChoiceListKind::BodLevel,
     "ATtiny24, ATtiny44, ATtiny84",
     "111 : BOD disabled\r\n"
     "110 : 1.8v\r\n"
     "101 : 2.7v\r\n"
     "100 : 4.3v\r\n"
     "011 : 2.3v\r\n"
     "010 : 2.2v\r\n"
     "001 : 1.9v\r\n"
     "000 : 2.0v"},
    {TChoiceListKind::BodLevel,
     "ATtiny1634, ATtiny441, ATtiny828, ATtiny841",
     "111 : 1.8v\r\n"
     "110 : 1.8v\r\n"
     "101 : 2.7v\r\n"
     "100 : 4.3v"},
    {TChoiceListKind::BodLevel,
     "ATmega16M1, ATmega32M1, ATmega32C1, ATmega64M1, ATmega64C1",
     "111 : BOD disabled\r\n"
     "110 : 4.5V\r\n"
     "101 : 2.7v\r\n"
     "100 : 4.3V\r\n"
     "011 : 4.4V\r\n"
     "010 : 4.2V\r\n"
     "001 : 2.8V\r\n"
     "000 : 2.6V"},
    {TChoiceListKind::BodLevel,
     "ATmega8U2, ATmega16U2, ATmega32U2",
     "111 : BOD disabled\r\n"
     "110 : 2.7v\r\n"
     "101 : 1.8v\r\n"
     "100 : 3.0v\r\n"
     "011 : 3.5v\r\n"
     "010 : 2.2v\r\n"
     "001 : 4.0v\r\n"
     "000 : 4.3v"},
    {TChoiceListKind::BodLevel,
     "ATmega16U4, ATmega32U4, AT90USB646, AT90USB1286",
     "111 : BOD disabled\r\n"
     "110 : 2.0v\r\n"
     "101 : 2.2v\r\n"
     "100 : 2.4v\r\n"
     "011 : 2.6v\r\n"
     "010 : 3.4v\r\n"
     "001 : 3.5v\r\n"
     "000 : 4.3v"},
    {TChoiceListKind::BodLevel,
     "ATmega32U6",
     "111 : BOD disabled\r\n"
     "110 : Reserved\r\n"
     "101 : Reserved\r\n"
     "100 : Reserved\r\n"
     "011 : 2.6v\r\n"
     "010 : 3.4v\r\n"
     "001 : 3.5v\r\n"
     "000 : 4.3v"},
    {TChoiceListKind::BodLevel,
     "AT90USB82, AT90USB162",
     "111 : BOD disabled\r\n"
     "110 : 2.7v\r\n"
     "101 : 2.9v\r\n"
     "100 : 3.0v\r\n"
     "011 : 3.5v\r\n"
     "010 : 3.6v\r\n"
     "001 : 4.0v\r\n"
     "000 : 4.3v"},
    {TChoiceListKind::BodLevel,
     "ATtiny20, ATtiny40",
     "111 : BOD Disabled\r\n"
     "110 : 1.8v\r\n"
     "101 : 2.7v\r\n"
     "100 : 4.3v"},
    {TChoiceListKind::UlpOsc,
     "ATtiny441, ATtiny841",
     "111 : 32KHz\r\n"
     "110 : 64KHz\r\n"
     "101 : 128KHz\r\n"
     "100 : 256KHz\r\n"
     "011 : 512KHz"},
    {TChoiceListKind::Clock,
     "ATtiny12",
     "0000 : External Clock (Startup time 1.8v=3.6ms+6 CK, 2.7v=4.2ms+6 CK)\r\n"
     "0001 : External Clock (Startup time 1.8v=6 CK, 2.7v=6 CK)\r\n"
     "0010 : Internal RC Oscillator (Startup time 1.8v=57ms+6 CK, 2.7v=67ms+6 CK)\r\n"
     "0011 : Internal RC Oscillator (Startup time 1.8v=3.6ms+6 CK, 2.7v=4.2ms+6 CK)\r\n"
     "0100 : Internal RC Oscillator (Startup time 1.8v=6 CK, 2.7v=6 CK)\r\n"
     "0101 : External RC Oscillator (Startup time 1.8v=57ms+6 CK, 2.7v=67ms+6 CK)\r\n"
     "0110 : External RC Oscillator (Startup time 1.8v=3.6ms+6 CK, 2.7v=4.2ms+6 CK)\r\n"
     "0111 : External RC Oscillator (Startup time 1.8v=6 CK, 2.7v=6 CK)\r\n"
     "1000 : External Low-Frequency Crystal (Startup time 1.8v=57ms+32K CK, 2.7v=67ms+32K CK)\r\n"
     "1001 : External Low-Frequency Crystal (Startup time 1.8v=57ms+1K CK, 2.7v=67ms+1K CK)\r\n"
     "1010 : External Crystal/Ceramic Resonator (Startup time 1.8v=57ms+16K CK, 2.7v=67ms+16K CK)\r\n"
     "1011 : External Crystal/Ceramic Resonator (Startup time 1.8v=3.6ms+16K CK, 2.7v=4.2ms+16K CK)\r\n"
     "1100 : External Crystal/Ceramic Resonator (Startup time 1.8v=16K CK, 2.7v=16K CK)\r\n"
     "1101 : External Crystal/Ceramic Resonator (Startup time 1.8v=57ms+1K CK, 2.7v=67ms+1K CK)\r\n"
     "1110 : External Crystal/Ceramic Resonator (Startup time 1.8v=3.6ms+1K CK, 2.7v=4.2ms+1K CK)\r\n"
     "1111 : External Crystal/Ceramic Resonator (Startup time 1.8v=1K CK, 2.7v=1K CK)"},
    {TChoiceListKind::Clock,
     "ATtiny15",
     "00 : Startup time 2.7v=256ms+18 CK, 5.0v=64ms+18 CK\r\n"
     "01 : Startup time 2.7v=256ms+18 CK, 5.0v=64ms+18 CK\r\n"
     "10 : Startup time 2.7v=16ms+18 CK, 5.0v=4ms+18 CK\r\n"
     "11 : Startup time BOD disabled 2.7v=18 CK+32us, 5.0v=18 CK+8us - BOD enabled 2.7v=18 CK+128us, 5.0v=18 CK+32us"},
    {TChoiceListKind::Clock,
     "ATtiny26",
     "0000 : External Clock\r\n"
     "0001 : Internal RC Oscillator 1.0 MHz\r\n"
     "0010 : Internal RC Oscillator 2.0MHz\r\n"
     "0011 : Internal RC Oscillator 4.0 MHz\r\n"
     "0100 : Internal RC Oscillator 8.0MHz\r\n"
     "0101 : External RC Oscillator <0.9MHz\r\n"
     "0110 : External RC Oscillator 0.9 - 3.0MHz\r\n"
     "0111 : External RC Oscillator 3.0 - 8.0MHz\r\n"
     "1000 : External RC Oscillator 8.0 - 12.0MHz\r\n"
     "1001 : External Low-Frequency Oscillator\r\n"
     "1010 : External Crystal/Ceramic Resonator Oscillator 0.4 - 0.9MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator Oscillator 0.4 - 0.9MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator Oscillator 0.9 - 3.0MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator Oscillator 0.9 - 3.0MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator Oscillator 3.0 - 16MHz\r\n"
     "1111 : External Crystal/Ceramic Resonator Oscillator 3.0 - 16MHz"},
    {TChoiceListKind::Clock,
     "AT90S2333, AT90S4433",
     "000 : External Clock, slowly rising power\r\n"
     "001 : External Clock, BOD enabled\r\n"
     "010 : Crystal Oscillator\r\n"
     "011 : Crystal Oscillator, fast rising power\r\n"
     "100 : Crystal Oscillator, BOD enabled\r\n"
     "101 : Ceramic Resonator\r\n"
     "110 : Ceramic Resonator, fast rising power\r\n"
     "111 : Ceramic Resonator, BOD enabled"},
    {TChoiceListKind::Clock,
     "ATmega8, ATmega8515, ATmega8535, ATmega16, ATmega64, ATmega128",
     "0000 : External Clock\r\n"
     "0001 : Calibrated Internal RC Oscillator 1.0 MHz\r\n"
     "0010 : Calibrated Internal RC Oscillator 2.0MHz\r\n"
     "0011 : Calibrated Internal RC Oscillator 4.0 MHz\r\n"
     "0100 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0101 : External RC Oscillator <0.9MHz\r\n"
     "0110 : External RC Oscillator 0.9 - 3.0MHz\r\n"
     "0111 : External RC Oscillator 3.0 - 8.0MHz\r\n"
     "1000 : External RC Oscillator 8.0 - 12.0MHz\r\n"
     "1001 : External Low-Frequency Oscillator\r\n"
     "1010 : External Crystal/Ceramic Resonator Oscillator 0.4 - 0.9MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator Oscillator 0.4 - 0.9MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator Oscillator 0.9 - 3.0MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator Oscillator 0.9 - 3.0MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator Oscillator 3.0 - 8MHz\r\n"
     "1111 : External Crystal/Ceramic Resonator Oscillator 3.0 - 8MHz"},
    {TChoiceListKind::Clock,
     "ATmega32",
     "0000 : External Clock\r\n"
     "0001 : Calibrated Internal RC Oscillator 1.0 MHz\r\n"
     "0010 : Calibrated Internal RC Oscillator 2.0MHz\r\n"
     "0011 : Calibrated Internal RC Oscillator 4.0 MHz\r\n"
     "0100 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0101 : External RC Oscillator >0.9MHz\r\n"
     "0110 : External RC Oscillator 0.9 - 3.0MHz\r\n"
     "0111 : External RC Oscillator 3.0 - 8.0MHz\r\n"
     "1000 : External RC Oscillator 8.0 - 12.0MHz\r\n"
     "1001 : External Low-Frequency Oscillator\r\n"
     "1010 : External Crystal/Ceramic Resonator Oscillator 0.4 - 0.9MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator Oscillator 0.4 - 0.9MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator Oscillator 0.9 - 3.0MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator Oscillator 0.9 - 3.0MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator Oscillator 3.0 - 12MHz\r\n"
     "1111 : External Crystal/Ceramic Resonator Oscillator 3.0 - 12MHz"},
    {TChoiceListKind::Clock,
     "ATmega323",
     "0000 : External Clock, Fast Rising Power\r\n"
     "0001 : External Clock, BOD Enabled\r\n"
     "0010 : Internal RC Oscillator,Slowly Rising Power\r\n"
     "0011 : Internal RC Oscillator, Fast Rising Power\r\n"
     "0100 : Internal RC Oscillator, BOD Enabled\r\n"
     "0101 : External RC Oscillator, Slowly Rising Power\r\n"
     "0110 : External RC Oscillator,Fast Rising Power\r\n"
     "0111 : External RC Oscillator, BOD Enabled\r\n"
     "1000 : External Low-Frequency Oscillator\r\n"
     "1001 : External Low-Frequency Oscillator\r\n"
     "1010 : Crystal Oscillator, Slowly Rising Power\r\n"
     "1011 : Crystal Oscillator, Fast Rising Power\r\n"
     "1100 : Crystal Oscillator, BOD Enabled\r\n"
     "1101 : Ceramic Resonator/External Clock, Slowly Rising Power\r\n"
     "1110 : Ceramic Resonator, Fast Rising Power\r\n"
     "1111 : Ceramic Resonator, BOD Enabled"},
    {TChoiceListKind::Clock,
     "ATmega161",
     "000 : External Clock, fast rising power\r\n"
     "001 : External Clock, BOD enabled\r\n"
     "010 : Crystal Oscillator, slowly rising power\r\n"
     "011 : Crystal Oscillator, fast rising power\r\n"
     "100 : Crystal Oscillator, BOD enabled\r\n"
     "101 : Ceramic Resonator/External Clock, Slowly rising power\r\n"
     "110 : Ceramic Resonator, fast rising power\r\n"
     "111 : Ceramic Resonator, BOD enabled"},
    {TChoiceListKind::Clock,
     "ATmega163",
     "0000 : External Clock, fast rising power\r\n"
     "0001 : External Clock, BOD enabled\r\n"
     "0010 : Internal RC Oscillator, slowly rising power\r\n"
     "0011 : Internal RC Oscillator, fast rising power\r\n"
     "0100 : Internal RC Oscillator, BOD enabled\r\n"
     "0101 : External RC Oscillator, slowly rising power\r\n"
     "0110 : External RC Oscillator, fast rising power\r\n"
     "0111 : External RC Oscillator, BOD enabled\r\n"
     "1000 : External, Low-frequency Crystal\r\n"
     "1001 : External, Low-frequency Crystal\r\n"
     "1010 : Crystal Oscillator, slowly rising power\r\n"
     "1011 : Crystal Oscillator, fast rising power\r\n"
     "1100 : Crystal Oscillator, BOD enabled\r\n"
     "1101 : Ceramic Resonator/External Clock, slowly rising power\r\n"
     "1110 : Ceramic Resonator, fast rising power\r\n"
     "1111 : Ceramic Resonator, BOD enabled"},
    {TChoiceListKind::Clock,
     "ATmega162, BRIMOTM162",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0100 : External Low-Frequency Oscillator 1K CK STARTUP\r\n"
     "0101 : External Low-Frequency Oscillator 32K CK STARTUP\r\n"
     "0110 : External Low-Frequency Oscillator 1K CK STARTUP (INT CAPS)\r\n"
     "0111 : External Low-Frequency Oscillator 32K CK STARTUP (INT CAPS)\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 MHz >\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATmega169",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0100 : External Low-Frequency Oscillator (Fast rising power or BOD enabled)\r\n"
     "0101 : External Low-Frequency Oscillator (Fast rising power or BOD enabled)\r\n"
     "0110 : External Low-Frequency Oscillator (Fast rising power or BOD enabled)\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 MHz >\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATtiny13",
     "00 : External Clock\r\n"
     "01 : Calibrated Internal RC Oscillator 4.8MHz\r\n"
     "10 : Calibrated Internal RC Oscillator 9.6MHz\r\n"
     "11 : 128kHz Internal Oscillator"},
    {TChoiceListKind::Clock,
     "ATtiny2313, ATtiny4313",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 4.0 MHz\r\n"
     "0100 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0110 : Watchdog Oscillator 128kHz\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 MHz >\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATmega48/P/A/PA, ATmega48PB, ATmega88/P/A/PA, ATmega88PB, ATmega168/A/P/PA, ATmega168PB, ATmega328, "
     "ATmega328PB",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz\r\n"
     "0011 : Internal 128kHz RC Oscillator\r\n"
     "0100 : Low Frequency Crystal Oscillator\r\n"
     "0101 : Low Frequency Crystal Oscillator\r\n"
     "0110 : Full Swing Crystal Oscillator\r\n"
     "0111 : Full Swing Crystal Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 - 16.0 MHz\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 - 16.0 MHz"},
    {TChoiceListKind::Clock,
     "ATmega165, ATmega325, ATmega3250, ATmega645, ATmega6450",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0110 : External Low-Frequency Oscillator (STARTUP TIME 1K CK)\r\n"
     "0111 : External Low-Frequency Oscillator (STARTUP TIME 32K CK)\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 MHz >\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "AT90CAN128, AT90CAN32, AT90CAN64",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0100 : External Low-Frequency Oscillator (Fast rising power or BOD enabled)\r\n"
     "0101 : External Low-Frequency Oscillator (Fast rising power or BOD enabled)\r\n"
     "0110 : External Low-Frequency Oscillator (Fast rising power or BOD enabled)\r\n"
     "0111 : External Low-Frequency Oscillator\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 MHz >\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATmega329, ATmega3290, ATmega649, ATmega6490",
     "0000 : External Clock 0 - 16 MHz\r\n"
     "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz\r\n"
     "0110 : External Low-frequency Crystal 1K CK\r\n"
     "0111 : External Low-frequency Crystal 32K CK\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Cryatal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 MHz >\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATmega640, ATmega1280, ATmega1281, ATmega2560, ATmega2561, ATmega1284",
     "0000 : External Clock 0 - 16 MHz\r\n"
     "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz\r\n"
     "0011 : Internal 128 kHz RC Oscillator\r\n"
     "0100 : Low Frequency Crystal Oscillator\r\n"
     "0101 : Low Frequency Crystal Oscillator\r\n"
     "0110 : Full Swing Crystal Oscillator 0.4 - 16 MHz\r\n"
     "0111 : Full Swing Crystal Oscillator 0.4 - 16 MHz\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 - 16.0 MHz\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 - 16.0 MHz"},
    {TChoiceListKind::Clock,
     "ATmega128RFA1",
     "0000 : External Clock 0 - 16 MHz\r\n"
     "0010 : Calibrated Internal RC Oscillator\r\n"
     "0011 : Internal 128 kHz RC Oscillator\r\n"
     "0110 : Transceiver Clock\r\n"
     "0111 : Transceiver Clock\r\n"
     "1000 : Transceiver Clock\r\n"
     "1001 : Transceiver Clock\r\n"
     "1010 : Transceiver Clock\r\n"
     "1011 : Transceiver Clock\r\n"
     "1100 : Transceiver Clock\r\n"
     "1101 : Transceiver Clock\r\n"
     "1110 : Transceiver Clock\r\n"
     "1111 : Transceiver Clock"},
    {TChoiceListKind::Clock,
     "ATtiny25, ATtiny45, ATtiny85",
     "0000 : External Clock\r\n"
     "0001 : PLL Clock 16 MHz\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0 MHz\r\n"
     "0011 : Calibrated Internal RC Oscillator 6.4 MHz\r\n"
     "0100 : Watchdog Oscillator 128 kHz\r\n"
     "0110 : External Low-frequency Crystal\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3.0 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1101 : External Crystal/Ceramic Resonator 3.0 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 MHz >\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "AT90PWM2/3, AT90PWM316",
     "0000 : External Clock 0 - 16 MHz\r\n"
     "0001 : PLL/4 driven by External Clock\r\n"
     "0010 : Calibrated Internal RC Ocillator 7.3 - 8.1 MHz\r\n"
     "0011 : PLL output divided by 4 : 16 MHz\r\n"
     "1010 : PLL/4 driven by External Crystal/Resonator 0.9 - 3MHz\r\n"
     "1011 : PLL/4 driven by External Crystal/Resonator 0.9 - 3MHz\r\n"
     "1100 : PLL/4 driven by External Crystal/Resonator 3 - 8.0 MHz\r\n"
     "1101 : PLL/4 driven by External Crystal/Resonator 3 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 - 16.0 MHz\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 - 16.0 MHz"},
    {TChoiceListKind::Clock,
     "ATmega164, ATmega324, ATmega324PB, ATmega644",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz\r\n"
     "0011 : Internal 128 kHz RC Oscillator\r\n"
     "0100 : Low Frequency Crystal Oscillator\r\n"
     "0101 : Low Frequency Crystal Oscillator\r\n"
     "0110 : Full Swing Crystal Oscillator 0.4 - 20 MHz\r\n"
     "0111 : Full Swing Crystal Oscillator 0.4 - 20 MHz\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 MHz >\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATmega406",
     "0 : 32kHz Crystal Oscillator\r\n"
     "1 : Calibrated Fast RC Oscillator"},
    {TChoiceListKind::Clock,
     "ATtiny24, ATtiny44, ATtiny84",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0100 : Watchdog Oscillator 128kHz\r\n"
     "0110 : External Low-Frequency Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 MHz >\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATtiny261, ATtiny461, ATtiny861",
     "0000 : External Clock\r\n"
     "0001 : PLL Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0011 : Watchdog Oscillator 128kHz\r\n"
     "0100 : External Low-Frequency Oscillator\r\n"
     "0101 : External Low-Frequency Oscillator\r\n"
     "0110 : External Low-Frequency Oscillator\r\n"
     "0111 : External Low-Frequency Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 MHz >\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATtiny1634",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0100 : Internal 32KHz Ultra Low Power Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 MHz >\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATtiny441, ATtiny841",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0100 : Internal 32-512KHz Ultra Low Power Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 MHz >\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATtiny828",
     "00 : External Clock\r\n"
     "01 : External Clock\r\n"
     "10 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "11 : Internal 32KHz Ultra Low Power Oscillator"},
    {TChoiceListKind::Clock,
     "ATtiny87, ATtiny167",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8.0MHz\r\n"
     "0011 : Watchdog Oscillator 128kHz\r\n"
     "0100 : External Low-Frequency Oscillator\r\n"
     "0101 : External Low-Frequency Oscillator\r\n"
     "0110 : External Low-Frequency Oscillator\r\n"
     "0111 : External Low-Frequency Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 MHz >\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 MHz >"},
    {TChoiceListKind::Clock,
     "ATtiny48, ATtiny88",
     "00 : External Clock\r\n"
     "10 : Calibrated Internal RC Oscillator 8MHz\r\n"
     "11 : 128kHz Internal Oscillator"},
    {TChoiceListKind::Clock,
     "ATtiny43U",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator 8MHz\r\n"
     "0011 : 128kHz Internal Oscillator"},
    {TChoiceListKind::Clock,
     "ATmega16M1, ATmega32M1, ATmega32C1, ATmega64M1, ATmega64C1",
     "0000 : External Clock 0 - 16 MHz\r\n"
     "0001 : PLL/4 driven by External Clock\r\n"
     "0010 : Calibrated Internal RC Ocillator 7.3 - 8.1 MHz\r\n"
     "0011 : PLL output divided by 4 : 16 MHz\r\n"
     "0100 : PLL/4 driven by External Crystal/Resonator 0.9 - 3MHz\r\n"
     "0101 : PLL/4 driven by External Crystal/Resonator 0.9 - 3MHz\r\n"
     "1000 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1001 : External Crystal/Ceramic Resonator 0.4 - 0.9 MHz\r\n"
     "1010 : External Crystal/Ceramic Resonator 0.9 - 3 MHz\r\n"
     "1011 : External Crystal/Ceramic Resonator 0.9 - 3 MHz\r\n"
     "1100 : External Crystal/Ceramic Resonator 3 - 8 MHz\r\n"
     "1101 : PLL/4 driven by External Crystal/Resonator 3 - 8.0 MHz\r\n"
     "1110 : External Crystal/Ceramic Resonator 8.0 - 16.0 MHz\r\n"
     "1111 : External Crystal/Ceramic Resonator 8.0 - 16.0 MHz"},
    {TChoiceListKind::Clock,
     "ATmega8U2, ATmega16U2, ATmega32U2",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator\r\n"
     "0110 : Full Swing Crystal Oscillator\r\n"
     "0111 : Full Swing Crystal Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 - 16.0 MHz\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 - 16.0 MHz"},
    {TChoiceListKind::Clock,
     "ATmega16U4, ATmega32U4, ATmega32U6",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator\r\n"
     "0100 : Low Frequency Crystal Oscillator\r\n"
     "0101 : Low Frequency Crystal Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 - 16.0 MHz\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 - 16.0 MHz"},
    {TChoiceListKind::Clock,
     "AT90USB646",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator\r\n"
     "0011 : Internal 128 kHz RC Oscillator\r\n"
     "0100 : Low Frequency Crystal Oscillator\r\n"
     "0101 : Low Frequency Crystal Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 - 16.0 MHz\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 - 16.0 MHz"},
    {TChoiceListKind::Clock,
     "AT90USB1286, AT90USB82, AT90USB162",
     "0000 : External Clock\r\n"
     "0010 : Calibrated Internal RC Oscillator\r\n"
     "0011 : Internal 128 kHz RC Oscillator\r\n"
     "0100 : Low Frequency Crystal Oscillator\r\n"
     "0101 : Low Frequency Crystal Oscillator\r\n"
     "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
     "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
     "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
     "1110 : Low Power Crystal Oscillator 8.0 MHz >\r\n"
     "1111 : Low Power Crystal Oscillator 8.0 MHz >"},
};

}  // namespace

// Returns a view of the whole table without copying or filtering, so a caller has to match both
// the kind and the device itself; ATmega8, for example, appears under boot size and again under
// clock. The array is constexpr at namespace scope, which makes the view valid for the life of the
// program and usable even during static initialisation elsewhere. The span takes its length from
// the array, so a new entry needs no count updated. Entries come back in table order, grouped as
// boot size, brown-out level, ultra-low-power oscillator, then clock.
std::span<const TChoiceList> FuseChoiceLists() { return Lists; }

}  // namespace telvari
