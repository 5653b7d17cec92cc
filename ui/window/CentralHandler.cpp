#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

#include "core/Exceptions.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

void TMainWindow::RunCommand(const std::function<void()>& body) {
    ++commandDepth_;
    try {
        // A command that ends one operation and goes on with the programmer stays
        // locked until it returns; the hold is gone before a failure is reported.
        THold hold(*this);
        body();
    } catch (const EAbort&) {
        // The silent abort is dropped without a report; whoever raised it may not have
        // unlocked the window, so the outermost command does.
        if (commandDepth_ == 1 && busy_) {
            progressBar_->setValue(0);
            if (waitCursor_) {
                QApplication::restoreOverrideCursor();
                waitCursor_ = false;
            }
            Unlock();
        }
    } catch (const std::exception& e) {
        AppException(e);
    }
    --commandDepth_;
    if (commandDepth_ == 0 && swapPending_) {
        const bool left = SwapPending();
        swapPending_ = false;
        const std::string sig = pendingSwapSig_;
        if (left) RunCommand([this, sig] { MsgDlgButtonClick(sig); });
    }
    UpdateActions();
}

void TMainWindow::AppException(const std::exception& e) {
    const bool newKeys = Settings->GetInt("PROJECT", "Version", 0) == 2;
    const bool incrementStep = Settings->GetBool("AUTOPROGRAM", newKeys ? "5" : "9", false);
    if (incrementStep && AutoProgramRunning && SerialIncremented) {
        if (RollBackSerialNumber) RollBackSerialNumber();
        SerialIncremented = false;
    }

    abortEnabled_ = true;
    resetButton_->setEnabled(true);
    deviceSelector_->setEnabled(true);
    hardwareSelector_->setEnabled(true);
    usbConnection_->setEnabled(true);
    SetBusy(false);
    SessionHeld = false;
    ReconnectBeforeAutoProgram = true;
    if (Programmer) {
        Programmer->InAutoProgram = false;
        Programmer->AllowLocked = false;
    }

    if (const auto* isp = dynamic_cast<const EISPException*>(&e)) {
        if (isp->Detail.empty())
            FailOp(isp->Message(), "");
        else
            FailOp(isp->Message() + ": " + isp->Detail, isp->Hint);
    } else if (const auto* abort = dynamic_cast<const EAbortOp*>(&e)) {
        FailOp(abort->Message() == "Operation Aborted" ? "Operation Cancelled by user" : abort->Message(), "");
    } else if (dynamic_cast<const EVerifyError*>(&e)) {
        FailOp(e.what(),
               "Verification can fail if your target is running slowly, you can change the programming speed from "
               "the setup screen");
    } else if (dynamic_cast<const ETargetNotFound*>(&e)) {
        FailOp(e.what(), "Only Erase Function and Auto Program Erase work on locked device");
    } else if (dynamic_cast<const EFirmwareMisMatch*>(&e)) {
        FailOp("Firmware Update Required", "");
        if (!FirmwareUpdateRequired) return;
        try {
            FirmwareUpdateRequired();
        } catch (const EFirmwareMisMatch&) {
            prompter_.ShowMessage(TMessageIcon::Error,
                                  "Firmware update failed. Due to a software version mismatch.\rPlease re-install "
                                  "the ISP software or contact Vorla Support for advice.",
                                  "Firmware Update Required");
            FailOp("Firmware Update Failed", "");
        } catch (const EAbort&) {
            // The update dialog was cancelled: the window is unlocked above, nothing to report.
        } catch (const std::exception& inner) {
            AppException(inner);
        }
    } else {
        const std::string message = e.what();
        std::string text = message;
        if (message.find("Access") != std::string::npos)
            text = "Size Error With Memory";
        else if (message.find("List index") != std::string::npos)
            text = "Size Error With List";
        FailOp("Error: " + text, "");
    }
}

}  // namespace telvari
