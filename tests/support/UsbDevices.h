#pragma once

#include <string>

// A USB device as umockdev describes it: sysfs path, device node and the raw
// descriptors (device descriptor and one configuration) that libusb reads.
std::string umockdevUsbDevice(int deviceNumber, unsigned short vendorId, unsigned short productId);
