#include "core/Device.h"

namespace telvari {

void TDeviceList::Populate() {}

}  // namespace telvari
