// The device check of the installer: the methods of OnlineInstallerApp that
// fetch the supported-device list, take the USB inventory and decide.
#include "DeviceCheck.h"

#include "HttpFetch.h"
#include "main.h"

#include <wx/filename.h>

int OnlineInstallerApp::checkMouseConnection() {
    const wxString mouseList = getMouseListFromServer();
    if (mouseList.empty()) {
        return MOUSE_LIST_UNAVAILABLE;  // no inventory, no device log
    }
    return decideMouseConnection(mouseList, getMouseListFromClient());
}

wxString OnlineInstallerApp::getMouseListFromServer() {
    return fetchFromUpdateServer(MOUSE_LIST_PATH).body;
}

wxString OnlineInstallerApp::getMouseListFromClient() {
    wxString logPath;
    if (m_verbose) {
        // Beside the package.
        logPath = wxFileName(m_downloadPath).GetPath() + "/" + DEVICE_LOG_NAME;
    }
    return takeUsbInventory(logPath);
}
