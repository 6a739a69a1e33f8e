// Runs one download worker outside the installer and prints its events, one per
// line: fetch_package ADDRESS FILE [PAUSE_US [RESUMPTION_PAUSE_US]]. The seconds from the start of
// the worker to its last event go to standard error. The proxy tests and the benchmark use it,
// since the toolkit reads HTTP_PROXY once at start. FETCH_PACKAGE_MIRRORS names the package's
// mirrors, separated by spaces, as an answer's " mirror=" would.
#include "BuildSettings.h"
#include "DownloadWorker.h"
#include "HttpExchange.h"
#include "ProxyNotice.h"
#include "WorkerEvents.h"

#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ADDRESS FILE [PAUSE_US [RESUMPTION_PAUSE_US]]\n", argv[0]);
        return 2;
    }
    wxApp::SetInstance(new wxAppConsole());
    wxInitializer toolkit;
    initialiseHttp();
    // As the test build of the installer downloads, HTTP_PROXY included.
    DownloadOptions options(buildSettings());
    options.http.proxy = proxyFromEnvironmentSaid(options.http.limits.connect);
    if (argc > 3) {
        options.pauseMicroseconds = std::strtoul(argv[3], nullptr, 10);
    }
    if (argc > 4) {
        options.resumptionPauseMicroseconds = std::strtoul(argv[4], nullptr, 10);
    }
    if (const char* mirrors = std::getenv("FETCH_PACKAGE_MIRRORS")) {
        std::istringstream words(mirrors);
        for (std::string mirror; words >> mirror;) options.mirrors.push_back(mirror);
    }
    WorkerEvents events;
    const auto start = std::chrono::steady_clock::now();
    // The bytes received as the installer's window reads them, stored as it arrives.
    MyWorkerThread* worker = new MyWorkerThread(&events, argv[1], argv[2], options,
                                                std::make_shared<std::atomic<std::int64_t>>(-1));
    if (worker->Run() != wxTHREAD_NO_ERROR || !events.waitForLast(24 * 3600 * 1000)) {
        return 1;
    }
    const std::chrono::duration<double> elapsed = events.lastArrival() - start;
    std::fprintf(stderr, "%.6f\n", elapsed.count());
    for (const std::string& event : events.sequence()) {
        std::printf("%s\n", event.c_str());
    }
    return 0;
}
