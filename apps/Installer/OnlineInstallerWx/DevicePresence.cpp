/*
 * Decides whether a supported USB device is attached by comparing text. takeUsbInventory walks the
 * libusb device list, joins one entry per device into a string and logs each device as it goes.
 * decideMouseConnection splits that string and the '#'-separated list, then looks for an equal
 * pair. The list must therefore spell its devices exactly as inventoryEntry does.
 */
#include "DevicePresence.h"
#include "NativePath.h"

#include "PrivateFiles.h"
#include "TextTrim.h"

#include <libusb.h>
#include <wx/tokenzr.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
    explicit DeviceLog(const wxString& path) {
        // Without a path m_fd stays -1 and writeLine does nothing, so the inventory runs unlogged.
        if (path.empty()) {
            return;
        }
        m_fd = openOwnRegularFile(nativePath(path), O_WRONLY | O_CREAT);
        if (m_fd >= 0 && ::ftruncate(m_fd, 0) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~DeviceLog() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    DeviceLog(const DeviceLog&) = delete;
    DeviceLog& operator=(const DeviceLog&) = delete;

    void writeLine(const wxString& line) {
        if (m_fd < 0) {
            return;
        }
        const std::string bytes = (line + "\n").ToStdString();
        if (::write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ::close(m_fd);  // a short write leaves the log as far as it got
            // Later lines are dropped, and the destructor does not close the descriptor again.
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

// The attached devices' entries, logged as they are found.
wxString listUsbDevices(DeviceLog& log) {
    wxString inventory;
    libusb_device** devices = nullptr;
    if (libusb_get_device_list(nullptr, &devices) < 0) {
        return inventory;
    }
    for (libusb_device** device = devices; *device != nullptr; ++device) {
        libusb_device_descriptor descriptor;
        // A device whose descriptor cannot be read is left out of both the inventory and the log.
        if (libusb_get_device_descriptor(*device, &descriptor) < 0) {
            continue;
        }
        inventory += inventoryEntry(descriptor.idVendor, descriptor.idProduct);
        log.writeLine(deviceLogLine(descriptor.idVendor, descriptor.idProduct));
    }
    // The 1 also releases the reference held on each device; this has to come before libusb_exit.
    libusb_free_device_list(devices, 1);
    return inventory;
}

}  // namespace

std::vector<wxString> supportedDeviceTokens(const wxString& mouseList) {
    std::vector<wxString> tokens;
    wxStringTokenizer tokenizer(mouseList, "#", wxTOKEN_DEFAULT);
    while (tokenizer.HasMoreTokens()) {
        const wxString token = trimmedBlanks(tokenizer.GetNextToken());
        // Blank pieces, as between the signs of "##", name no device.
        if (!token.empty()) {
            tokens.push_back(token);
        }
    }
    return tokens;
}

std::vector<wxString> inventoryEntries(const wxString& inventory) {
    // Every entry starts with "VID=" and no entry holds it elsewhere.
    static const wxString entryStart = "VID=";
    std::vector<wxString> entries;
    size_t start = inventory.find(entryStart);
    while (start != wxString::npos) {
        const size_t next = inventory.find(entryStart, start + entryStart.length());
        // In "VID=1&PID=2VID=3&PID=4" the second entry starts at 11, so the first is the 11
        // characters from 0; the last entry runs to the end.
        entries.push_back(inventory.substr(start, next == wxString::npos ? next : next - start));
        start = next;
    }
    return entries;
}

int decideMouseConnection(const wxString& mouseList, const wxString& inventory) {
    if (mouseList.empty()) {
        return MOUSE_LIST_UNAVAILABLE;
    }
    const std::vector<wxString> attached = inventoryEntries(inventory);
    for (const wxString& token : supportedDeviceTokens(mouseList)) {
        for (const wxString& entry : attached) {
            if (token == entry) {
                return MOUSE_CONNECTED;
            }
        }
    }
    return MOUSE_NOT_FOUND;
}

wxString inventoryEntry(unsigned short vendorId, unsigned short productId) {
    return wxString::Format("VID=%u&PID=%u", vendorId, productId);
}

bool isInventoryEntry(const wxString& token) {
    const int product = token.Find("&PID=");
    unsigned long vendorId = 0;
    unsigned long productId = 0;
    const unsigned long largestId = 0xffff;
    // The order matters: after "VID=" the "&PID=" cannot start before index 4, so the subtraction
    // does not wrap. Rebuilding the entry refuses other spellings: "VID=01&PID=2" parses as 1 and
    // 2 but is rebuilt as "VID=1&PID=2".
    return token.StartsWith("VID=") && product != wxNOT_FOUND &&
           token.Mid(4, static_cast<size_t>(product) - 4).ToULong(&vendorId) &&
           token.Mid(static_cast<size_t>(product) + 5).ToULong(&productId) &&
           vendorId <= largestId && productId <= largestId &&
           token == inventoryEntry(static_cast<unsigned short>(vendorId),
                                   static_cast<unsigned short>(productId));
}

wxString deviceLogLine(unsigned short vendorId, unsigned short productId) {
    // Hexadecimal, unlike the decimal inventory: vendor 1133 is logged as 0x046d.
    return wxString::Format("VID=0x%04x PID=0x%04x", vendorId, productId);
}

wxString takeUsbInventory(const wxString& logPath) {
    DeviceLog log(logPath);
    log.writeLine(DEVICE_LOG_HEADING);
    // On failure the log holds just its heading, and the empty inventory makes
    // decideMouseConnection answer MOUSE_NOT_FOUND for a list that is not empty.
    if (libusb_init(nullptr) < 0) {
        return wxString();
    }
    const wxString inventory = listUsbDevices(log);
    libusb_exit(nullptr);
    return inventory;
}
