#include "programmers/protocol/ReplyTable.h"

namespace telvari {

namespace {

constexpr const char* NotResponding = "Target device not responding, check power, leads & ISP speed in Setup";
constexpr const char* NoTarget = "No Target: Check Connections and Reset Programmer";
constexpr const char* LeadsHint = "Check Leads and Connections";

constexpr TReplyAction BadCheckSum{TReplyError::CheckSum, "Bad CheckSum"};
constexpr TReplyAction VerifyFailed{TReplyError::Verify, "Your target device failed verification"};
constexpr TReplyAction CommFailedNoHint{TReplyError::Communication, CommunicationFailed};
constexpr TReplyAction CommFailedLeads{TReplyError::Communication, CommunicationFailed, LeadsHint};
constexpr TReplyAction NotRespondingNoHint{TReplyError::TargetNotFound, NotResponding};
constexpr TReplyAction NotRespondingSpeed{TReplyError::TargetNotFound, NotResponding,
                                          "Check Leads and Connections and speed in Setup"};
constexpr TReplyAction NotRespondingSent{TReplyError::TargetNotFound, NotResponding, "sent: ", true};
constexpr TReplyAction NoTargetGone{TReplyError::TargetNotFound, NoTarget, "Check Leads, connections and speed in Setup.",
                                    false, true};
constexpr TReplyAction NoTargetSent{TReplyError::TargetNotFound, NoTarget, "sent: ", true};
constexpr TReplyAction Locked{TReplyError::TargetNotFound, "Target Device is Locked. Use Erase to clear lockbits",
                              "Only Erase Function and Auto Program Erase work on locked device", false, false, true};
constexpr TReplyAction LockedUnlessAllowed{TReplyError::LockedUnlessAllowed,
                                           "Target Device is Locked. Use Erase to clear lockbits",
                                           "Only Erase Function and Auto Program Erase work on locked device", false,
                                           false, true};

enum { Parallel, UsbIsp, Jtag, Tpi, Updi, Links };
enum { CodeCheckSum, CodeNoTarget, CodeVerify, CodeLocked, CodeSecured, CodeOther, Codes };

// Rows are the "?" codes, columns the links.
constexpr TReplyAction Actions[Codes][Links] = {
    //             parallel            USB ISP             JTAG                TPI                 UPDI
    /* '$' */ {BadCheckSum,         BadCheckSum,        BadCheckSum,        BadCheckSum,        BadCheckSum},
    /* 'C' */ {NotRespondingNoHint, NotRespondingSpeed, NotRespondingSpeed, NoTargetGone,       NoTargetGone},
    /* 'V' */ {VerifyFailed,        VerifyFailed,       VerifyFailed,       VerifyFailed,       VerifyFailed},
    /* 'L' */ {CommFailedNoHint,    NotRespondingSent,  CommFailedLeads,    Locked,             LockedUnlessAllowed},
    /* 'S' */ {CommFailedNoHint,    NotRespondingSent,  CommFailedLeads,    NoTargetSent,       LockedUnlessAllowed},
    /* any */ {CommFailedNoHint,    NotRespondingSent,  CommFailedLeads,    NoTargetSent,       NoTargetSent},
};

TReplyColumn Column(int link, bool waitFirst, bool clearsLocked, const char* badFirstByteHint) {
    TReplyColumn column{waitFirst, clearsLocked, badFirstByteHint, {}};
    for (int code = 0; code < Codes; ++code) column.Codes[code] = Actions[code][link];
    return column;
}

const TReplyColumn Columns[Links] = {
    Column(Parallel, true, false, ""),
    Column(UsbIsp, false, false, ""),
    Column(Jtag, false, false, LeadsHint),
    Column(Tpi, false, true, ""),
    Column(Updi, false, true, ""),
};

}  // namespace

const TReplyAction& TReplyColumn::ActionFor(std::uint8_t code) const {
    switch (code) {
        case '$': return Codes[CodeCheckSum];
        case 'C': return Codes[CodeNoTarget];
        case 'V': return Codes[CodeVerify];
        case 'L': return Codes[CodeLocked];
        case 'S': return Codes[CodeSecured];
        default: return Codes[CodeOther];
    }
}

const TReplyColumn& ReplyColumn(TReplyLink link) { return Columns[static_cast<int>(link)]; }

}  // namespace telvari
