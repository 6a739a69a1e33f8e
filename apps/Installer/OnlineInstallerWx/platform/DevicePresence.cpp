#include "DevicePresence.h"

#include "DecimalNumber.h"
#include "PrivateFiles.h"
#include "TextLines.h"
#include "TextTrim.h"

#include <libusb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

const char* const MOUSE_LIST_PATH = "/onlineinstaller_list";
const char* const DEVICE_LOG_NAME = "connectedDevicesLibusb.txt";

namespace {

const char* const DEVICE_LOG_HEADING = "Device detected by libusb:";
// The device log: created (mode 0600) or truncated at the start of an
// inventory, one line written (and so flushed) at a time. Only a regular file
// of this user with a single link is written: a link, a FIFO, a device or
// another user's file at the path receives nothing and blocks nothing.
class DeviceLog {
public:
    explicit DeviceLog(const std::string& path) {
        if (path.empty()) return;
        m_fd = openOwnRegularFile(path, O_WRONLY | O_CREAT);
        if (m_fd >= 0 && ::ftruncate(m_fd, 0) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~DeviceLog() {
        if (m_fd >= 0) ::close(m_fd);
    }
    DeviceLog(const DeviceLog&) = delete;
    DeviceLog& operator=(const DeviceLog&) = delete;

    void writeLine(const std::string& line) {
        if (m_fd < 0) return;
        const std::string bytes = line + "\n";
        if (::write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ::close(m_fd);  // a short write leaves the log as far as it got
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

// The attached devices' entries, logged as they are found.
std::string listUsbDevices(DeviceLog& log) {
    std::string inventory;
    libusb_device** devices = nullptr;
    if (libusb_get_device_list(nullptr, &devices) < 0) return inventory;
    for (libusb_device** device = devices; *device != nullptr; ++device) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(*device, &descriptor) < 0) continue;
        inventory += inventoryEntry(descriptor.idVendor, descriptor.idProduct);
        log.writeLine(deviceLogLine(descriptor.idVendor, descriptor.idProduct));
    }
    libusb_free_device_list(devices, 1);
    return inventory;
}

}  // namespace

std::vector<std::string> supportedDeviceTokens(const std::string& mouseList) {
    std::vector<std::string> tokens;
    for (const std::string& piece : piecesOf(mouseList, '#'))
        if (!trimmedBlanks(piece).empty()) tokens.push_back(trimmedBlanks(piece));
    return tokens;
}

std::vector<std::string> inventoryEntries(const std::string& inventory) {
    // Every entry starts with "VID=" and no entry holds it elsewhere.
    static const std::string entryStart = "VID=";
    std::vector<std::string> entries;
    size_t start = inventory.find(entryStart);
    while (start != std::string::npos) {
        const size_t next = inventory.find(entryStart, start + entryStart.length());
        entries.push_back(inventory.substr(start, next == std::string::npos ? next : next - start));
        start = next;
    }
    return entries;
}

int decideMouseConnection(const std::string& mouseList, const std::string& inventory) {
    if (mouseList.empty()) return MOUSE_LIST_UNAVAILABLE;
    const std::vector<std::string> attached = inventoryEntries(inventory);
    for (const std::string& token : supportedDeviceTokens(mouseList)) {
        for (const std::string& entry : attached)
            if (token == entry) return MOUSE_CONNECTED;
    }
    return MOUSE_NOT_FOUND;
}

std::string inventoryEntry(unsigned short vendorId, unsigned short productId) {
    return "VID=" + std::to_string(vendorId) + "&PID=" + std::to_string(productId);
}

bool isInventoryEntry(const std::string& token) {
    const size_t product = token.find("&PID=");
    const std::int64_t largestId = 0xffff;
    if (!startsWith(token, "VID=") || product == std::string::npos) return false;
    const std::optional<std::int64_t> vendorId = parseDigits(token.substr(4, product - 4));
    const std::optional<std::int64_t> productId = parseDigits(token.substr(product + 5));
    return vendorId && productId && *vendorId <= largestId && *productId <= largestId &&
           token == inventoryEntry(static_cast<unsigned short>(*vendorId),
                                   static_cast<unsigned short>(*productId));
}

std::string deviceLogLine(unsigned short vendorId, unsigned short productId) {
    char line[32];
    (void)std::snprintf(line, sizeof line, "VID=0x%04x PID=0x%04x", vendorId, productId);
    return line;
}

std::string takeUsbInventory(const std::string& logPath) {
    DeviceLog log(logPath);
    log.writeLine(DEVICE_LOG_HEADING);
    if (libusb_init(nullptr) < 0) return std::string();
    std::string inventory = listUsbDevices(log);
    libusb_exit(nullptr);
    return inventory;
}
