#pragma once

#include "programmers/bridge/BridgeBackend.h"

namespace telvari {

// The bridge backend of real programmers, over libftdi1.
TBridgeBackend& FtdiBridge();

}  // namespace telvari
