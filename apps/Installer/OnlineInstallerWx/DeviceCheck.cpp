// The device check of the installer: the methods of OnlineInstallerApp that
// fetch the supported-device list, take the USB inventory and decide.
#include "DevicePresence.h"
#include "HttpFetch.h"
#include "SupportLog.h"
#include "main.h"

namespace {

std::string joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += (text.empty() ? "" : " ") + entry;
    return text.empty() ? std::string("none") : text;
}

}  // namespace

int OnlineInstallerApp::checkMouseConnection() {
    const std::string mouseList = getMouseListFromServer();
    if (mouseList.empty()) return MOUSE_LIST_UNAVAILABLE;  // no inventory, no device log
    const std::string inventory = getMouseListFromClient();
    const int decision = decideMouseConnection(mouseList, inventory);
    const std::string devices = "the list names " + joined(supportedDeviceTokens(mouseList)) +
                                "; the USB devices are " + joined(inventoryEntries(inventory));
    if (decision == MOUSE_CONNECTED)
        logStep("a supported device is attached: " + devices);
    else
        logFailure("no supported device is attached: " + devices);  // the user is asked
    return decision;
}

std::string OnlineInstallerApp::getMouseListFromServer() {
    const HttpText list = fetchFromUpdateServer(MOUSE_LIST_PATH);
    if (!list.answered)
        logFailure("the device list did not come: " + list.problem);
    else if (list.body.empty())
        logFailure("the device list is empty");
    return list.body;
}

std::string OnlineInstallerApp::getMouseListFromClient() {
    std::string logPath;
    if (m_verbose) {
        // Beside the package.
        logPath = m_downloadPath.substr(0, m_downloadPath.rfind('/')) + "/" + DEVICE_LOG_NAME;
    }
    return takeUsbInventory(logPath);
}
