// What the download worker's tests share: the worker run against a
// scripted server (the Download fixture), the events they expect, and the
// answers and requests of a transfer that is cut and resumed.
#pragma once

#include "BuildSettings.h"
#include "CuttingRelay.h"
#include "DownloadWorker.h"
#include "InstallerRun.h"
#include "Minisign.h"
#include "NginxFileServer.h"
#include "PackageTransfer.h"
#include "ScriptedHttpServer.h"
#include "SupportLog.h"
#include "TempDirectory.h"
#include "TlsFileServer.h"
#include "TransferResumption.h"
#include "WorkerEvents.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using Sequence = std::vector<std::string>;

inline const std::string ERROR_EVENT = "ERROR:download-failed";
inline const std::string WHOLE = "END:whole";
inline const std::string INCOMPLETE = "END:incomplete";
inline const int WAIT_MS = 30000;

inline std::string saveFailedEvent(const std::string& path) { return "END:save-failed:" + path; }

inline std::string bytes(size_t count) {
    std::string text(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>('A' + (i * 7 + i / 1000) % 26);
    }
    return text;
}

// Runs one worker, reporting to events, until its last event has arrived.
inline void runWorker(WorkerEvents& events, const std::string& url, const std::string& filePath,
                      const DownloadOptions& options) {
    MyWorkerThread* worker = new MyWorkerThread(&events, url, filePath, options);
    ASSERT_EQ(wxTHREAD_NO_ERROR, worker->Run());
    ASSERT_TRUE(events.waitForLast(WAIT_MS));
}

// One worker run against a scripted server, into a fresh directory.
class Download : public ::testing::Test {
protected:
    std::string address(const std::string& path = "/online.dmg") const {
        return "http://" + m_server.hostAndPort() + path;
    }
    std::string packagePath() const { return m_temp.file("online.dmg"); }
    std::string partialPath() const { return packagePath() + ".part"; }
    std::string recordPath() const { return packagePath() + ".part.record"; }
    // What holds the bytes received: the package once whole, its partial before.
    std::string receivedFile() const {
        return pathExists(packagePath()) ? packagePath() : partialPath();
    }
    // Nothing of a run before: neither package, nor partial, nor record.
    void clearDownloads() const {
        for (const std::string& path : {packagePath(), partialPath(), recordPath()}) {
            ::unlink(path.c_str());
        }
    }

    void run(const std::string& url, const std::string& filePath, DownloadOptions options) {
        m_events.watchFile(filePath);
        ASSERT_NO_FATAL_FAILURE(runWorker(m_events, url, filePath, options));
        EXPECT_TRUE(m_events.allAddressedHere());
        EXPECT_FALSE(m_events.fileOpenAtEnd()) << "the file must be closed before END";
    }
    void run(const std::string& url) { run(url, packagePath(), quickOptions()); }

    static DownloadOptions quickOptions() {
        DownloadOptions options(buildSettings());
        options.pauseMicroseconds = 0;
        options.http.limits.connect = std::chrono::seconds(1);
        options.http.limits.stall = std::chrono::seconds(2);
        options.http.limits.head = std::chrono::seconds(3);
        options.resumptionPauseMicroseconds = 0;
        return options;
    }

    ScriptedHttpServer m_server;
    TempDirectory m_temp{"oi-download"};
    WorkerEvents m_events;
};

// An answer of status that names location, with a small body of its own.
inline ScriptedResponse redirectTo(const std::string& location, int status = 302) {
    ScriptedResponse response = ScriptedResponse::status(status, "Redirect", "moved");
    response.head += "Location: " + location + "\r\n";
    return response;
}

// The package request, with header lines added after the installer's own.
inline std::string exactRequest(const std::string& target, const std::string& host,
                                const std::string& addedLines = std::string()) {
    return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: wxWidgets 2.x\r\n" +
           addedLines + "\r\n";
}

// A range request: HTTP/1.1, closing, with the range lines.
inline std::string exactRangeRequest(const std::string& target, const std::string& host,
                                     const std::string& rangeLines) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nUser-Agent: wxWidgets 2.x\r\nConnection: close\r\n" + rangeLines + "\r\n";
}

// The first request of a fresh download (no lines), else a range request.
inline std::string expectedRequest(const std::string& target, const std::string& host,
                                   const std::string& rangeLines) {
    return rangeLines.empty() ? exactRequest(target, host)
                              : exactRangeRequest(target, host, rangeLines);
}

// A package transfer cut by the network and resumed with a range request.
inline const std::string RANGED_PACKAGE = bytes(2000000);
inline const Sequence RANGED_EVENTS = {"SIZE:2000000", "DOWNLOAD:524288", "DOWNLOAD:1048576",
                                       "DOWNLOAD:1572864", WHOLE};
inline const char* const ENTITY_TAG = "\"5f3a-1e8480\"";
inline const char* const MODIFIED = "Mon, 14 Dec 2026 10:00:00 GMT";
inline const std::string RANGES_AND_TAG =
    std::string("Accept-Ranges: bytes\r\nETag: ") + ENTITY_TAG + "\r\n";

// The first answer: the whole package with these headers, of which only sent
// bytes go out before the connection closes (or stalls).
inline ScriptedResponse rangedAnswer(const std::string& headers, size_t sent, bool stall = false) {
    ScriptedResponse response = ScriptedResponse::ok(RANGED_PACKAGE);
    response.head += headers;
    response.sendOnly = sent;
    response.closeAfterSending = !stall;
    return response;
}

// The 206 answer to the resumption after `received` bytes, with these
// headers: the package from resumedFrom(received) on (the bytes before the
// cut that it asks for again, then the rest), sending only `sent` bytes of
// the rest when given.
inline ScriptedResponse partialAnswer(size_t received, const std::string& headers = RANGES_AND_TAG,
                                      size_t sent = std::string::npos) {
    const size_t size = RANGED_PACKAGE.size();
    const size_t from = static_cast<size_t>(resumedFrom(static_cast<std::int64_t>(received)));
    ScriptedResponse response;
    response.head =
        "HTTP/1.0 206 Partial Content\r\nContent-Length: " + std::to_string(size - from) +
        "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
        std::to_string(size) + "\r\n" + headers;
    response.body = RANGED_PACKAGE.substr(from);
    response.sendOnly = sent == std::string::npos ? sent : sent + (received - from);
    return response;
}

// The header lines of the resumption after `received` bytes: the range from
// resumedFrom(received) on.
inline std::string rangeLines(size_t received, const std::string& validator = ENTITY_TAG) {
    return "Range: bytes=" + std::to_string(resumedFrom(static_cast<std::int64_t>(received))) +
           "-\r\nIf-Range: " + validator + "\r\n";
}

inline ScriptedResponse withHead(ScriptedResponse response, const std::string& head) {
    response.head = head;
    return response;
}

// A small package, for answers whose bytes do not matter.
inline const std::string PACKAGE = bytes(1000);

inline ScriptedResponse cutShort(size_t length, size_t sent, bool stall) {
    ScriptedResponse response = ScriptedResponse::ok(bytes(length));
    response.sendOnly = sent;
    response.closeAfterSending = !stall;
    return response;
}
