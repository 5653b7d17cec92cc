#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "fuses/FusePrompts.h"

namespace telvari::test {

// Answers the editors' questions from a script and fails on a question it was not given an answer for.
class TScriptedPrompts : public TFusePrompts {
public:
    bool Warnings = false;
    std::deque<bool> Answers;
    std::vector<std::string> Questions;
    // The questions of those asked whose default button keeps the UPDI pin.
    std::vector<std::string> KeepingUpdi;
    std::vector<std::string> Warned;

    bool FuseWarnings() override { return Warnings; }
    bool ConfirmLeavingUpdi(const std::string& text) override {
        KeepingUpdi.push_back(text);
        return ConfirmWarning(text);
    }
    bool ConfirmWarning(const std::string& text) override {
        Questions.push_back(text);
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowWarning(const std::string& text) override { Warned.push_back(text); }
};

}  // namespace telvari::test
