#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

std::string TWindowlessHost::ConnectionText() {
    if (selected_ < 0 || selected_ >= static_cast<int>(connections_.size())) return {};
    return connections_[static_cast<std::size_t>(selected_)];
}

void TWindowlessHost::SetConnections(const std::vector<std::string>& serialNumbers) {
    connections_ = serialNumbers;
    selected_ = -1;
}

bool TWindowlessHost::ViewOption(TViewOption option) { return options_[static_cast<int>(option)]; }

void TWindowlessHost::SetViewOption(TViewOption option, bool checked) {
    options_[static_cast<int>(option)] = checked;
}

TProgrammerHost& WindowlessHost() {
    static TWindowlessHost host;
    return host;
}

}  // namespace telvari
