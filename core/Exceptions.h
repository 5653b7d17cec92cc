#pragma once

#include <exception>
#include <string>

namespace telvari {

// Base of every exception the program raises itself; carries the message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// A failure with a detail (drivers put the programmer kind's name there) and advice.
class EISPException : public Exception {
public:
    EISPException(std::string msg, std::string detail, std::string hint)
        : Exception(std::move(msg)), Detail(std::move(detail)), Hint(std::move(hint)) {}
    std::string Detail;
    std::string Hint;
};

// The target does not answer, is locked or does not enter programming mode.
class ETargetNotFound : public Exception {
public:
    ETargetNotFound(std::string msg, std::string hint)
        : Exception(std::move(msg)), Hint(std::move(hint)) {}
    std::string Hint;
};

class EVerifyError : public Exception {
public:
    using Exception::Exception;
};

class EBadCheckSum : public Exception {
public:
    using Exception::Exception;
};

class EBadPort : public Exception {
public:
    using Exception::Exception;
};

// The message ends with the four hex digits of the version the programmer reported.
class EFirmwareMisMatch : public Exception {
public:
    using Exception::Exception;
};

// The operator asked to abort, or the project named on the command line is missing.
class EAbortOp : public Exception {
public:
    using Exception::Exception;
};

// The silent abort: dropped by the event loop without a report. Whoever raises it
// unlocks the window itself.
class EAbort : public Exception {
public:
    EAbort() : Exception("Cancelled") {}

protected:
    explicit EAbort(std::string message) : Exception(std::move(message)) {}
};

// The operator answered Yes to the different-device question. The driver call
// that asked ends here, so that nothing more reaches the target as the device
// the operator has just named another; the window changes the device once the
// command is over. Silent as any abort, except where a caller reports it.
class ESwapAccepted : public EAbort {
public:
    explicit ESwapAccepted(const std::string& deviceName) : EAbort(deviceName + " detected") {}
};

}  // namespace telvari
