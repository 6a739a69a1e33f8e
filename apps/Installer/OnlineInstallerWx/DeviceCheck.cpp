// The device check of the installer: the methods of OnlineInstallerApp that
// fetch the supported-device list, take the USB inventory and decide.
#include "DeviceCheck.h"

#include "HttpFetch.h"
#include "SupportLog.h"
#include "main.h"

#include <wx/filename.h>

namespace {

std::string joined(const std::vector<wxString>& entries) {
    wxString text;
    for (const wxString& entry : entries) {
        text += (text.empty() ? "" : " ") + entry;
    }
    return text.empty() ? std::string("none") : text.utf8_string();
}

}  // namespace

int OnlineInstallerApp::checkMouseConnection() {
    const wxString mouseList = getMouseListFromServer();
    if (mouseList.empty()) {
        return MOUSE_LIST_UNAVAILABLE;  // no inventory, no device log
    }
    const wxString inventory = getMouseListFromClient();
    const int decision = decideMouseConnection(mouseList, inventory);
    const std::string devices = "the list names " + joined(supportedDeviceTokens(mouseList)) +
                                "; the USB devices are " + joined(inventoryEntries(inventory));
    if (decision == MOUSE_CONNECTED) {
        logStep("a supported device is attached: " + devices);
    } else {
        logFailure("no supported device is attached: " + devices);  // the user is asked
    }
    return decision;
}

wxString OnlineInstallerApp::getMouseListFromServer() {
    const HttpText list = fetchFromUpdateServer(MOUSE_LIST_PATH);
    if (!list.answered) {
        logFailure("the device list did not come: " + list.problem);
    } else if (list.body.empty()) {
        logFailure("the device list is empty");
    }
    return wxString::FromUTF8(list.body);
}

wxString OnlineInstallerApp::getMouseListFromClient() {
    wxString logPath;
    if (m_verbose) {
        // Beside the package.
        logPath = wxFileName(m_downloadPath).GetPath() + "/" + DEVICE_LOG_NAME;
    }
    return takeUsbInventory(logPath);
}
