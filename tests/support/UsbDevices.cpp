/*
 * Composes the text record of one simulated USB device, in which the same device number appears in
 * several forms and the ids are written into the descriptor bytes as hex.
 */
#include "UsbDevices.h"

#include <cstdio>

namespace {

std::string hexByte(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// USB descriptors store the low byte first: 0x1234 becomes "3412".
std::string littleEndian16(unsigned value) { return hexByte(value) + hexByte(value >> 8); }

}  // namespace

std::string umockdevUsbDevice(int deviceNumber, unsigned short vendorId, unsigned short productId) {
    // Room for three digits and the null byte. Device 7 is "007" in the node's path and DEVNUM,
    // but plain 7 in the port "1-7" and devnum.
    char number[4];
    std::snprintf(number, sizeof number, "%03d", deviceNumber);
    const std::string port = "1-" + std::to_string(deviceNumber);
    const std::string deviceDescriptor = "1201000200000040" + littleEndian16(vendorId) +
                                         littleEndian16(productId) + "0001010203" + "01";
    const std::string configuration = "0902120001010080320904000000FF000000";
    return "P: /devices/pci0000:00/0000:00:14.0/usb1/" + port + "\n" + "N: bus/usb/001/" + number +
           "\n" + "E: DEVNAME=/dev/bus/usb/001/" + number + "\n" + "E: DEVTYPE=usb_device\n" +
           "E: SUBSYSTEM=usb\n" + "E: BUSNUM=001\n" + "E: DEVNUM=" + number + "\n" +
           "A: busnum=1\n" + "A: devnum=" + std::to_string(deviceNumber) + "\n" + "A: speed=480\n" +
           "H: descriptors=" + deviceDescriptor + configuration + "\n";
}
