#pragma once

#include "HttpExchange.h"
#include "ProxySetting.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/translation.h>

#include <cstdint>
#include <string>

// Events with which the download worker reports to its window. Each is a plain
// wxCommandEvent whose string holds the payload.
extern const int WORKER_EVENT_DOWNLOAD;  // "%i" bytes received and written so far
extern const int WORKER_EVENT_END;       // "END": the download loop has finished
extern const int WORKER_EVENT_SIZE;      // "%i" size announced by the server, "-1" if none
extern const int WORKER_EVENT_ERROR;     // the text to show the user

extern const char* const DOWNLOAD_ERROR_TEXT;
// With the package path in place of "%s".
extern const char* const SAVE_FAILED_TEXT;
// A signed build's package whose signature did not verify.
extern const char* const NOT_VERIFIED_TEXT;

// The most redirects the package request follows.
const int MOST_PACKAGE_REDIRECTS = 5;

// The worker's messages in the user's language. The toolkit's lookup is for
// the main thread alone, so they are looked up where the options are made.
struct WorkerTexts {
    WorkerTexts();

    wxString downloadError;  // DOWNLOAD_ERROR_TEXT
    wxString saveFailed;     // SAVE_FAILED_TEXT
    wxString notVerified;    // NOT_VERIFIED_TEXT
};

// How the worker downloads; the defaults are the build's settings and the
// proxy that HTTP_PROXY names. Made on the main thread.
struct DownloadOptions {
    DownloadOptions();

    int chunkBytes;                             // bytes gathered in one pass
    unsigned long pauseMicroseconds;            // pause after each pass
    HttpLimits limits;                          // waits for the connection and for data
    std::int32_t maxTotalBytes;                 // the largest total a payload can carry
    ProxySetting proxy;                         // empty for a direct download
    std::string publicKey;                      // minisign key line; empty: packages are not signed
    std::int64_t oldestPackageTimestamp;        // least signing time of a signed package; 0: any
    unsigned long resumptionPauseMicroseconds;  // pause before a cut transfer is resumed
    WorkerTexts texts;                          // what the worker tells the user
};

// Whether the worker may request this address: "http" or "https" with a host, and
// nothing in it that could change what the request says (no control character
// and no blank).
bool isAcceptedPackageAddress(const wxString& address);

// Whether the package request may follow a redirect from one address to
// another: to an address the worker accepts, and never from https to http.
bool isAcceptedRedirect(const wxString& from, const wxString& to);

// The name a package address gives its file: the last segment of its path,
// percent-decoded; empty when there is none or it does not decode.
std::string packageFileName(const wxString& address);

// The size to announce for a Content-Length header value: "-1" without one,
// or when it is no number that fits a signed 32-bit integer.
std::int32_t announcedSize(const wxString& contentLength);

// Whether a Content-Length header value announces more than a signed 32-bit
// integer can count: all digits, and a value above 2^31-1.
bool isOversizedLength(const wxString& contentLength);

// Whether a package file of this many bytes is what the server announced: at
// least one byte, and as many as announced.
bool isAnnouncedPackageSize(long long fileBytes, std::int32_t announcedBytes);

// Fetches the package at an address into a file, reporting to its receiver
// (the progress window) through the events above. A transfer that the network
// cuts is resumed where the server allows it (see TransferResumption.h), in
// the same file and the same passes, at most MOST_RESUMPTIONS times; every
// other end is final. With a public key, a
// package of the announced size is checked against its signature before the
// end is posted; one that does not verify is removed and NOT_VERIFIED_TEXT
// posted instead. A signed build keeps no incomplete package either: it is
// removed, and the end posted for the window to report. Detached: it ends, and is freed, when its
// work has ended.
class MyWorkerThread : public wxThread {
public:
    MyWorkerThread(wxEvtHandler* frame, const wxString& url, const wxString& filePath,
                   const DownloadOptions& options = DownloadOptions());
    ~MyWorkerThread() override;

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    void post(int eventType, const wxString& payload);

    wxString m_url;
    wxString m_filePath;
    wxEvtHandler* m_frame;
    DownloadOptions m_options;
};
