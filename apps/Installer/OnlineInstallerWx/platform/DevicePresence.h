#pragma once

// The plain functions of the presence check: the supported-device list, the
// USB inventory with its log, and the decision between them.

#include <string>
#include <vector>

// Results of the presence check.
enum {
    MOUSE_CONNECTED = 0,         // a supported device is attached
    MOUSE_NOT_FOUND = 1,         // the list came, none of its devices is attached
    MOUSE_LIST_UNAVAILABLE = 2,  // no list came from the server
};

// The supported-device list's path on the update server, and the device
// log's file name (written with -v).
extern const char* const MOUSE_LIST_PATH;
extern const char* const DEVICE_LOG_NAME;

// The supported devices named by the server's "#"-separated list, each token
// stripped of surrounding white space; empty tokens name no device.
std::vector<std::string> supportedDeviceTokens(const std::string& mouseList);

// The entries of an inventory ("VID=..&PID=.." one after the other).
std::vector<std::string> inventoryEntries(const std::string& inventory);

// The presence decision for a fetched list and the local inventory.
int decideMouseConnection(const std::string& mouseList, const std::string& inventory);

// "VID=4660&PID=171" for vendor 0x1234, product 0x00ab, and whether a list
// token is written so (only such a token can ever match a device).
std::string inventoryEntry(unsigned short vendorId, unsigned short productId);
bool isInventoryEntry(const std::string& token);

// "VID=0x1234 PID=0x00ab" for the same device, in the device log.
std::string deviceLogLine(unsigned short vendorId, unsigned short productId);

// Lists the attached USB devices through libusb. With a non-empty logPath the
// devices are also written there, one line each after a heading; the log is
// never written through a symbolic link.
std::string takeUsbInventory(const std::string& logPath);
