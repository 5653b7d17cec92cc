#pragma once

#include <memory>

#include "programmers/parallel/ParallelPort.h"

namespace telvari {

// The process-wide parallel-port access that every parallel-port link shares.
// Creates the ppdev access when none exists yet.
void CreateLptAccess();
// The shared access; created on first use.
TParallelPort& LptAccess();
// Puts a port of the caller's in place of the shared access; nullptr drops it,
// so that the next use creates the ppdev access again.
void SetLptAccess(std::unique_ptr<TParallelPort> port);

}  // namespace telvari
