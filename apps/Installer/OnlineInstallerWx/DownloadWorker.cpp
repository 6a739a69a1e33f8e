#include "DownloadWorker.h"

#include "BuildSettings.h"

#include <wx/uri.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

const int WORKER_EVENT_DOWNLOAD = wxNewEventType();
const int WORKER_EVENT_END = wxNewEventType();
const int WORKER_EVENT_SIZE = wxNewEventType();
const int WORKER_EVENT_ERROR = wxNewEventType();

const char* const DOWNLOAD_ERROR_TEXT =
    "There was a problem while trying to download latest Corvane driver.\nPlease check your "
    "internet connection and run the installer again.";
const char* const SAVE_FAILED_TEXT =
    "The Corvane driver could not be saved to %s.\nPlease check the free disk space and run the "
    "installer again.";

namespace {

const char* const END_PAYLOAD = "END";
const char* const PACKAGE_SCHEME = "http";
const std::int32_t UNKNOWN_SIZE = -1;

// "%i" of a size or byte count, as the window reads it.
wxString countPayload(std::int32_t value) {
    return wxString::Format("%i", static_cast<int>(value));
}

// Creates the package file for this run only: it must not exist yet (start-up
// removed any earlier one), a symbolic link is never followed, and only the
// user may read or write it. -1 when it cannot be created so.
int createPackageFile(const wxString& path) {
    return ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
}

// Writes everything; false when the file takes no more (a full disk, say).
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes the body into the package file in passes. A pass gathers up to a
// chunk of the body, writes it, pauses, and then announces the running total;
// the pass that the end of the transfer cuts short is written but never
// announced. One buffer serves every pass.
class PackagePasses : public HttpReceiver {
public:
    using Post = std::function<void(int eventType, const wxString& payload)>;

    PackagePasses(const wxString& filePath, const DownloadOptions& options, Post post)
        : m_filePath(filePath), m_options(options), m_post(std::move(post)) {}
    ~PackagePasses() override { closeFile(); }
    PackagePasses(const PackagePasses&) = delete;
    PackagePasses& operator=(const PackagePasses&) = delete;

    bool answerStarts(const std::string& contentLength) override {
        const wxString length = wxString::FromUTF8(contentLength);
        if (isOversizedLength(length)) {
            m_post(WORKER_EVENT_SIZE, countPayload(UNKNOWN_SIZE));
            return false;  // more than a size can count: nothing is downloaded
        }
        m_post(WORKER_EVENT_SIZE, countPayload(announcedSize(length)));
        m_fd = createPackageFile(m_filePath);
        if (m_fd < 0) {
            m_saveFailed = true;
            return false;  // nothing is read from the connection
        }
        m_buffer.assign(static_cast<size_t>(m_options.chunkBytes), 0);
        return true;
    }

    bool bodyArrives(const char* data, size_t size) override {
        while (size > 0) {
            // A total beyond what a payload can carry: keep what fits and stop.
            const size_t allowed =
                static_cast<size_t>(m_options.maxTotalBytes - m_total) - m_filled;
            const size_t taken = std::min({size, m_buffer.size() - m_filled, allowed});
            std::memcpy(m_buffer.data() + m_filled, data, taken);
            m_filled += taken;
            data += taken;
            size -= taken;
            if (m_filled == m_buffer.size() && !endPass(true)) {
                return false;
            }
            if (size > 0 && taken == allowed) {
                return false;
            }
        }
        return true;
    }

    // The last pass, cut short by the end of the transfer; then the file is
    // closed, or removed when it could not take every byte.
    void finish() {
        if (m_fd < 0) {
            return;  // never created: whatever stands at the path is not ours
        }
        endPass(false);
        m_saveFailed = !closeFile() || m_saveFailed;
        if (m_saveFailed) {
            ::unlink(m_filePath.fn_str());  // no partial package stays behind
        }
    }

    // The package could not be created or written.
    bool saveFailed() const { return m_saveFailed; }

private:
    // False when the pass could not be written.
    bool endPass(bool announce) {
        if (m_saveFailed || !writeAll(m_fd, m_buffer.data(), m_filled)) {
            m_saveFailed = true;
            return false;
        }
        m_total += static_cast<std::int32_t>(m_filled);
        m_filled = 0;
        std::fill(m_buffer.begin(), m_buffer.end(), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(m_options.pauseMicroseconds));
        if (announce) {
            m_post(WORKER_EVENT_DOWNLOAD, countPayload(m_total));
        }
        return true;
    }

    // False when the file could not be closed whole (a delayed write failed).
    bool closeFile() {
        bool closed = true;
        if (m_fd >= 0) {
            closed = ::close(m_fd) == 0;
            m_fd = -1;
        }
        return closed;
    }

    const wxString m_filePath;
    const DownloadOptions& m_options;
    const Post m_post;
    int m_fd = -1;
    std::vector<char> m_buffer;
    size_t m_filled = 0;
    std::int32_t m_total = 0;
    bool m_saveFailed = false;
};

}  // namespace

DownloadOptions::DownloadOptions()
    : chunkBytes(buildSettings::downloadChunkBytes()),
      pauseMicroseconds(buildSettings::downloadPauseMicroseconds()),
      limits(buildSettings::httpLimits()),
      maxTotalBytes(std::numeric_limits<std::int32_t>::max()),
      proxy(proxyFromEnvironment()) {}

bool isAcceptedPackageAddress(const wxString& address) {
    for (const wxUniChar c : address) {
        if (c <= ' ' || c == 0x7f) {
            return false;
        }
    }
    const wxURI uri(address);
    return uri.GetScheme() == PACKAGE_SCHEME && !uri.GetServer().empty();
}

std::int32_t announcedSize(const wxString& contentLength) {
    wxLongLong_t size = 0;
    if (!contentLength.ToLongLong(&size, 10) || size < 0 ||
        size > std::numeric_limits<std::int32_t>::max()) {
        return UNKNOWN_SIZE;
    }
    return static_cast<std::int32_t>(size);
}

bool isOversizedLength(const wxString& contentLength) {
    if (contentLength.empty() || !contentLength.IsNumber() || contentLength.StartsWith("-") ||
        contentLength.StartsWith("+")) {
        return false;
    }
    // Digits alone: too many for a 64-bit number is oversized too.
    wxULongLong_t size = 0;
    return !contentLength.ToULongLong(&size, 10) ||
           size > static_cast<wxULongLong_t>(std::numeric_limits<std::int32_t>::max());
}

MyWorkerThread::MyWorkerThread(wxEvtHandler* frame, const wxString& url, const wxString& filePath,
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

// Requests the package, following redirects to http addresses; the answer
// that is no redirect goes to the receiver. NoAnswer after too many
// redirects or a redirect to an address the worker would not request.
HttpEnding MyWorkerThread::fetchPackage(HttpReceiver& receiver) {
    std::string address = m_url.utf8_string();
    for (int redirects = 0;; ++redirects) {
        HttpExchange exchange(address, m_options.limits);
        exchange.stopAtRedirects();
        exchange.useProxy(m_options.proxy);
        const HttpEnding ending = exchange.run(receiver);
        if (ending != HttpEnding::Redirected) {
            return ending;
        }
        address = exchange.redirectTarget();
        if (redirects == MOST_PACKAGE_REDIRECTS ||
            !isAcceptedPackageAddress(wxString::FromUTF8(address))) {
            return HttpEnding::NoAnswer;
        }
    }
}

wxThread::ExitCode MyWorkerThread::Entry() {
    if (!isAcceptedPackageAddress(m_url)) {
        post(WORKER_EVENT_END, END_PAYLOAD);  // no request, no file
        return 0;
    }
    PackagePasses passes(m_filePath, m_options, [this](int eventType, const wxString& payload) {
        post(eventType, payload);
    });
    if (fetchPackage(passes) == HttpEnding::NoAnswer) {
        post(WORKER_EVENT_ERROR, DOWNLOAD_ERROR_TEXT);
        return 0;
    }
    passes.finish();  // the file is closed before the window measures it
    if (passes.saveFailed()) {
        post(WORKER_EVENT_ERROR, wxString::Format(SAVE_FAILED_TEXT, m_filePath));
        return 0;
    }
    post(WORKER_EVENT_END, END_PAYLOAD);
    return 0;
}
