#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "programmers/protocol/ProgrammerHost.h"

namespace telvari::test {

// A window for driver tests: every prompt (message box, question, swap offer,
// setup or information dialog) must have been scripted, in order, or the test
// fails; what the driver writes to the window is recorded.
class TScriptedHost : public TProgrammerHost {
public:
    enum class TPrompt { Message, Question, DeviceSwap, IspSetup, UpdiSetup, Information };

    ~TScriptedHost() override {
        for (const auto& p : script_) ADD_FAILURE() << "scripted prompt never came: " << p.Text;
    }

    void ExpectMessage(TMessageIcon icon, std::string text) {
        script_.push_back({TPrompt::Message, icon, std::move(text), false, {}, {}});
    }
    void ExpectQuestion(TMessageIcon icon, std::string text, bool answer) {
        script_.push_back({TPrompt::Question, icon, std::move(text), answer, {}, {}});
    }
    // The swap offer with its message; the signature lands in SwapRequests.
    void ExpectDeviceSwap(std::string message) {
        script_.push_back({TPrompt::DeviceSwap, TMessageIcon::Information, std::move(message), false, {}, {}});
    }
    // answer fills the values as the operator would and returns false for Cancel.
    void ExpectIspSetup(std::function<bool(TIspSetupValues&)> answer) {
        script_.push_back({TPrompt::IspSetup, TMessageIcon::Information, "ISP Configuration", false,
                           std::move(answer), {}});
    }
    void ExpectUpdiSetup(std::function<bool(TUpdiSetupValues&)> answer) {
        script_.push_back({TPrompt::UpdiSetup, TMessageIcon::Information, "UPDI Setup Form", false, {},
                           std::move(answer)});
    }
    void ExpectInformation() {
        script_.push_back({TPrompt::Information, TMessageIcon::Information, "ISP Information", false, {}, {}});
    }
    bool ScriptDone() const { return script_.empty(); }

    void ProcessMessages() override {
        ++ProcessMessagesCalls;
        if (OnProcessMessages) OnProcessMessages();
    }
    bool AbortRequested() override { return AbortAsked; }
    void AddStatusLine(const std::string& line) override { StatusLines.push_back(line); }

    void ShowMessage(TMessageIcon icon, const std::string& text) override {
        if (auto* p = Next(TPrompt::Message, text)) {
            EXPECT_EQ(p->Text, text);
            EXPECT_EQ(static_cast<int>(p->Icon), static_cast<int>(icon)) << text;
        }
    }
    bool AskYesNo(TMessageIcon icon, const std::string& text, TDefaultButton) override {
        auto* p = Next(TPrompt::Question, text);
        if (!p) return false;
        EXPECT_EQ(p->Text, text);
        EXPECT_EQ(static_cast<int>(p->Icon), static_cast<int>(icon)) << text;
        return p->Answer;
    }
    void OfferDeviceSwap(const std::string& message, const std::string& signature) override {
        if (auto* p = Next(TPrompt::DeviceSwap, message)) {
            EXPECT_EQ(p->Text, message);
            SwapRequests.push_back(signature);
        }
    }

    int ConnectionIndex() override { return Selected; }
    std::string ConnectionText() override {
        return Selected >= 0 && Selected < static_cast<int>(Connections.size())
                   ? Connections[static_cast<std::size_t>(Selected)]
                   : std::string();
    }
    void SetConnections(const std::vector<std::string>& serialNumbers) override {
        Connections = serialNumbers;
        Selected = -1;
    }
    void SelectConnection(int index) override { Selected = index; }

    bool ViewOption(TViewOption option) override { return Options[option]; }
    void SetViewOption(TViewOption option, bool checked) override { Options[option] = checked; }

    std::string DeviceNameFromSignature(const std::string& signature) override {
        auto it = DeviceNames.find(signature);
        return it == DeviceNames.end() ? "Unknown" : it->second;
    }

    bool ExecuteIspSetup(TIspSetupValues& values) override {
        auto* p = Next(TPrompt::IspSetup, "ISP Configuration");
        return p && p->Isp(values);
    }
    bool ExecuteUpdiSetup(TUpdiSetupValues& values) override {
        auto* p = Next(TPrompt::UpdiSetup, "UPDI Setup Form");
        return p && p->Updi(values);
    }
    void ShowInformation(const std::string& softwareRevision, const std::string& firmwareRevision,
                         const std::vector<std::string>& lines) override {
        if (Next(TPrompt::Information, "ISP Information")) {
            InformationSoftware = softwareRevision;
            InformationFirmware = firmwareRevision;
            InformationLines = lines;
        }
    }

    TSerialNumberValues SerialNumberValues() override { return Serial; }
    void SetSerialNumberValues(const TSerialNumberValues& values) override { Serial = values; }
    void Show12VState(const std::string& text) override { Label12V = text; }
    void DebugLog(const std::string& text) override { DebugLines.push_back(text); }

    // What the driver left in the window.
    std::vector<std::string> StatusLines;
    std::vector<std::string> DebugLines;
    std::vector<std::string> SwapRequests;
    std::vector<std::string> Connections;
    int Selected = -1;
    std::map<TViewOption, bool> Options{{TViewOption::PopUpWarnings, false},
                                        {TViewOption::SignatureCheck, true},
                                        {TViewOption::HardwareDiagnostics, false},
                                        {TViewOption::FuseWarnings, false}};
    // Answers of the device-name lookup; others are "Unknown".
    std::map<std::string, std::string> DeviceNames;
    TSerialNumberValues Serial;
    std::string Label12V;
    std::string InformationSoftware, InformationFirmware;
    std::vector<std::string> InformationLines;
    int ProcessMessagesCalls = 0;
    // Runs inside every ProcessMessages, e.g. to unplug a programmer mid-wait.
    std::function<void()> OnProcessMessages;
    // The operator has confirmed Abort.
    bool AbortAsked = false;

private:
    struct TScripted {
        TPrompt Kind;
        TMessageIcon Icon;
        std::string Text;
        bool Answer;
        std::function<bool(TIspSetupValues&)> Isp;
        std::function<bool(TUpdiSetupValues&)> Updi;
    };

    TScripted* Next(TPrompt kind, const std::string& text) {
        if (script_.empty() || script_.front().Kind != kind) {
            ADD_FAILURE() << "unexpected prompt: " << text;
            return nullptr;
        }
        current_ = std::move(script_.front());
        script_.pop_front();
        return &current_;
    }

    std::deque<TScripted> script_;
    TScripted current_;
};

}  // namespace telvari::test
