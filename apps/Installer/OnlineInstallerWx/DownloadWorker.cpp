#include "DownloadWorker.h"

#include "BuildSettings.h"
#include "HttpFetch.h"

#include <wx/protocol/http.h>
#include <wx/uri.h>
#include <wx/url.h>
#include <wx/wfstream.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

const int WORKER_EVENT_DOWNLOAD = wxNewEventType();
const int WORKER_EVENT_END = wxNewEventType();
const int WORKER_EVENT_SIZE = wxNewEventType();
const int WORKER_EVENT_ERROR = wxNewEventType();

const char* const DOWNLOAD_ERROR_TEXT =
    "There was a problem while trying to download latest Corvane driver.\nPlease check your "
    "internet connection and run the installer again.";

namespace {

const char* const END_PAYLOAD = "END";
const char* const PACKAGE_SCHEME = "http";
const std::int32_t UNKNOWN_SIZE = -1;

// Creates the package file for this run only: it must not exist yet (start-up
// removed any earlier one), a symbolic link is never followed, and only the
// user may read or write it. -1 when it cannot be created so.
int createPackageFile(const wxString& path) {
    return ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
}

wxString number(std::int32_t value) { return wxString::Format("%i", static_cast<int>(value)); }

// The package address. Through a proxy (HTTP_PROXY) the toolkit sends the
// address rebuilt without its port, which names another server; the whole
// address goes instead, with the server it names as Host.
class PackageUrl : public wxURL {
public:
    explicit PackageUrl(const wxString& address) : wxURL(address), m_address(address) {}

    wxInputStream* openStream() {
        if (!m_useProxy) {
            return GetInputStream();
        }
        wxString host = GetServer();
        if (HasPort() && GetPort() != "80") {
            host << ":" << GetPort();
        }
        wxHTTP& proxy = static_cast<wxHTTP&>(GetProtocol());
        proxy.SetHeader("Host", host);
        return proxy.GetInputStream(m_address);
    }

private:
    const wxString m_address;
};

}  // namespace

DownloadOptions::DownloadOptions()
    : chunkBytes(buildSettings::downloadChunkBytes()),
      pauseMicroseconds(buildSettings::downloadPauseMicroseconds()),
      maxTotalBytes(std::numeric_limits<std::int32_t>::max()) {}

bool isAcceptedPackageAddress(const wxString& address) {
    for (const wxUniChar c : address) {
        if (c <= ' ' || c == 0x7f) {
            return false;
        }
    }
    const wxURI uri(address);
    if (uri.GetScheme() != PACKAGE_SCHEME || uri.GetServer().empty()) {
        return false;
    }
    return wxURL(address).GetError() == wxURL_NOERR;
}

std::int32_t announcedSize(const wxString& contentLength) {
    wxLongLong_t size = 0;
    if (!contentLength.ToLongLong(&size, 10) || size < 0 ||
        size > std::numeric_limits<std::int32_t>::max()) {
        return UNKNOWN_SIZE;
    }
    return static_cast<std::int32_t>(size);
}

MyWorkerThread::MyWorkerThread(wxEvtHandler* frame, wxString url, wxString filePath,
                               const DownloadOptions& options)
    : wxThread(wxTHREAD_DETACHED), m_options(options) {
    m_url = url;
    m_frame = frame;
    m_filePath = filePath;
    Create(0);  // a failure shows as a failing Run
}

MyWorkerThread::~MyWorkerThread() = default;

void MyWorkerThread::OnExit() {}

void MyWorkerThread::post(int eventType, const wxString& payload) {
    wxCommandEvent event(eventType, static_cast<int>(GetId()));
    event.SetEventObject(m_frame);
    event.SetString(payload);
    wxPostEvent(m_frame, event);
}

wxThread::ExitCode MyWorkerThread::Entry() {
    if (!isAcceptedPackageAddress(m_url)) {
        post(WORKER_EVENT_END, END_PAYLOAD);  // no request, no file
        return 0;
    }
    struct Request {
        explicit Request(const wxString& address) : url(address) {}
        PackageUrl url;
        std::unique_ptr<wxInputStream> in;  // released before the URL
    };
    auto request = std::make_shared<Request>(m_url);
    wxHTTP& http = static_cast<wxHTTP&>(request->url.GetProtocol());
    prepareHttpClient(http);
    if (!headersArrive(m_options.limits,
                       [request] { request->in.reset(request->url.openStream()); }) ||
        !request->in) {
        post(WORKER_EVENT_ERROR, DOWNLOAD_ERROR_TEXT);
        return 0;
    }
    wxInputStream& in = *request->in;
    boundBodyReads(http, m_options.limits);
    post(WORKER_EVENT_SIZE, number(announcedSize(http.GetHeader("Content-Length"))));
    {
        const int fd = createPackageFile(m_filePath);
        if (fd >= 0) {
            wxFileOutputStream file(fd);  // closes the file at the end of this block
            copyToFile(in, file);
        }
    }
    post(WORKER_EVENT_END, END_PAYLOAD);
    return 0;
}

// Reads the package pass by pass into the file, announcing the running total
// after each pass that left the connection without error.
void MyWorkerThread::copyToFile(wxInputStream& in, wxOutputStream& out) {
    std::vector<char> buffer(static_cast<size_t>(m_options.chunkBytes));
    std::int32_t total = 0;
    while (!in.Eof() && in.GetLastError() == wxSTREAM_NO_ERROR) {
        std::fill(buffer.begin(), buffer.end(), 0);
        in.Read(buffer.data(), buffer.size());
        std::this_thread::sleep_for(std::chrono::microseconds(m_options.pauseMicroseconds));
        const size_t read = in.LastRead();
        if (read > static_cast<size_t>(m_options.maxTotalBytes - total)) {
            // A total beyond what a payload can carry: keep what fits and stop.
            out.Write(buffer.data(), static_cast<size_t>(m_options.maxTotalBytes - total));
            return;
        }
        out.Write(buffer.data(), read);
        total += static_cast<std::int32_t>(read);
        if (in.GetLastError() == wxSTREAM_NO_ERROR) {
            post(WORKER_EVENT_DOWNLOAD, number(total));
        }
    }
}
