#include "DownloadWorker.h"

#include "BuildSettings.h"
#include "HttpFetch.h"

#include <wx/uri.h>

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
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

namespace {

const char* const END_PAYLOAD = "END";
const char* const PACKAGE_SCHEME = "http";
const char* const PROXY_VARIABLE = "HTTP_PROXY";
const char* const PROXY_SCHEME_PREFIX = "http://";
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

// Writes what it can; a failed write is not noticed (the end check measures the file).
void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

bool isProxyHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// A proxy whose name cannot be resolved is no proxy: the download goes direct.
bool proxyResolves(const std::string& hostAndPort) {
    const std::string host = hostAndPort.substr(0, hostAndPort.rfind(':'));
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return false;
    }
    ::freeaddrinfo(found);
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
        m_post(WORKER_EVENT_SIZE, countPayload(announcedSize(wxString::FromUTF8(contentLength))));
        m_fd = createPackageFile(m_filePath);
        if (m_fd < 0) {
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
            if (m_filled == m_buffer.size()) {
                endPass(true);
            }
            if (size > 0 && taken == allowed) {
                return false;
            }
        }
        return true;
    }

    // The last pass, cut short by the end of the transfer; then the file is closed.
    void finish() {
        if (m_fd >= 0) {
            endPass(false);
            closeFile();
        }
    }

private:
    void endPass(bool announce) {
        writeAll(m_fd, m_buffer.data(), m_filled);
        m_total += static_cast<std::int32_t>(m_filled);
        m_filled = 0;
        std::fill(m_buffer.begin(), m_buffer.end(), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(m_options.pauseMicroseconds));
        if (announce) {
            m_post(WORKER_EVENT_DOWNLOAD, countPayload(m_total));
        }
    }

    void closeFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    const wxString m_filePath;
    const DownloadOptions& m_options;
    const Post m_post;
    int m_fd = -1;
    std::vector<char> m_buffer;
    size_t m_filled = 0;
    std::int32_t m_total = 0;
};

}  // namespace

DownloadOptions::DownloadOptions()
    : chunkBytes(buildSettings::downloadChunkBytes()),
      pauseMicroseconds(buildSettings::downloadPauseMicroseconds()),
      limits(buildSettings::httpLimits()),
      maxTotalBytes(std::numeric_limits<std::int32_t>::max()) {
    // Read on the main thread, before the worker starts; nothing sets the
    // environment while the installer runs.
    if (const char* setting = std::getenv(PROXY_VARIABLE)) {  // NOLINT(concurrency-mt-unsafe)
        proxy = proxyFromSetting(setting);
    }
}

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

std::string proxyFromSetting(const std::string& value) {
    std::string hostAndPort = value;
    if (hostAndPort.compare(0, std::strlen(PROXY_SCHEME_PREFIX), PROXY_SCHEME_PREFIX) == 0) {
        hostAndPort.erase(0, std::strlen(PROXY_SCHEME_PREFIX));
        if (!hostAndPort.empty() && hostAndPort.back() == '/') {
            hostAndPort.pop_back();
        }
    }
    const ServerAddress proxy = parseServerAddress(wxString::FromUTF8(hostAndPort));
    const std::string host = proxy.host.utf8_string();
    if (proxy.port == 0 || host.empty() ||
        !std::all_of(host.begin(), host.end(), isProxyHostCharacter)) {
        return std::string();
    }
    return host + ":" + std::to_string(proxy.port);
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

wxThread::ExitCode MyWorkerThread::Entry() {
    if (!isAcceptedPackageAddress(m_url)) {
        post(WORKER_EVENT_END, END_PAYLOAD);  // no request, no file
        return 0;
    }
    HttpExchange exchange(m_url.utf8_string(), m_options.limits);
    if (!m_options.proxy.empty() && proxyResolves(m_options.proxy)) {
        exchange.useProxy(m_options.proxy);
    }
    PackagePasses passes(m_filePath, m_options, [this](int eventType, const wxString& payload) {
        post(eventType, payload);
    });
    if (exchange.run(passes) == HttpEnding::NoAnswer) {
        post(WORKER_EVENT_ERROR, DOWNLOAD_ERROR_TEXT);
        return 0;
    }
    passes.finish();  // the file is closed before the window measures it
    post(WORKER_EVENT_END, END_PAYLOAD);
    return 0;
}
