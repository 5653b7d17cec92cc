#pragma once

#include <string>

namespace telvari {

// Diagnostic text for a developer watching the program: it goes to Qt's message
// log (standard error or the journal), never to the operator.
void DebugWrite(const std::string& text);
// The same; the USB drivers log their link's closing through it.
void DebugLog(const std::string& text);

}  // namespace telvari
