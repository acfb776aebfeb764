// Reading who the device on a channel is, for the backup's manifest and for the check that a
// backup goes back only to the device it came from. Each field the device does not tell stays
// empty; a device out of its normal firmware tells nothing.
#pragma once

#include "package/device_identity.h"

namespace tandor {

class ChannelContext;

// The IMEI, the ESN, the serial number (the barcode NV item), the Wi-Fi MAC when the
// configuration keeps one, and the firmware version texts; only fields that name a device.
DeviceIdentity ReadDeviceIdentity(const ChannelContext& context);

// The identity for the check before a restore: the IMEI and the ESN only, the fields flashing
// leaves on the device (the serial number and the MAC are wiped with the NV items).
DeviceIdentity ReadLastingIdentity(const ChannelContext& context);

}  // namespace tandor
