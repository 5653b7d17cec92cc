#include "programmers/parallel/LptAccess.h"

#include "programmers/parallel/LptPpdev.h"

namespace telvari {

namespace {

std::unique_ptr<TParallelPort>& Shared() {
    static std::unique_ptr<TParallelPort> port;
    return port;
}

}  // namespace

void CreateLptAccess() {
    if (!Shared()) Shared() = std::make_unique<TPpdevPort>();
}

TParallelPort& LptAccess() {
    CreateLptAccess();
    return *Shared();
}

void SetLptAccess(std::unique_ptr<TParallelPort> port) { Shared() = std::move(port); }

}  // namespace telvari
