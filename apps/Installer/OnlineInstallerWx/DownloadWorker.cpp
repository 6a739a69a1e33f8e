#include "DownloadWorker.h"

#include "BuildSettings.h"
#include "PackageSignature.h"
#include "PercentEncoding.h"
#include "TransferResumption.h"
#include "TranslatedFormat.h"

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

const char* const DOWNLOAD_ERROR_TEXT = wxTRANSLATE(
    "There was a problem while trying to download latest Corvane driver.\nPlease check "
    "your internet connection and run the installer again.");
const char* const SAVE_FAILED_TEXT = wxTRANSLATE(
    // TRANSLATORS: %s is the path of the package file.
    "The Corvane driver could not be saved to %s.\nPlease check the free disk space and "
    "run the installer again.");
const char* const NOT_VERIFIED_TEXT = wxTRANSLATE(
    "The downloaded Corvane driver could not be verified and has been deleted.\nPlease "
    "run the installer again.");

namespace {

const char* const END_PAYLOAD = "END";
const char* const PACKAGE_SCHEMES[] = {"http", "https"};
const std::int32_t UNKNOWN_SIZE = -1;

// "%i" of a size or byte count, as the window reads it.
wxString countPayload(std::int32_t value) {
    return wxString::Format("%i", static_cast<int>(value));
}

// Creates the package file for this run only: it must not exist yet (start-up
// removed any earlier one), a symbolic link is never followed, and only the
// user may read or write it. Readable too, so that the signature is checked
// against the very file that was written. -1 when it cannot be created so.
int createPackageFile(const wxString& path) {
    return ::open(path.fn_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
}

// Whether the path (not followed if a link) names the file open at fd.
bool pathNamesFile(const wxString& path, int fd) {
    struct stat atPath;
    struct stat open;
    return ::lstat(path.fn_str(), &atPath) == 0 && ::fstat(fd, &open) == 0 &&
           S_ISREG(atPath.st_mode) && atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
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
    ~PackagePasses() override {
        closeFile();
        closeWrittenFile();
    }
    PackagePasses(const PackagePasses&) = delete;
    PackagePasses& operator=(const PackagePasses&) = delete;

    bool answerStarts(const AnswerHead& head) override {
        if (m_continuing) {
            // The rest of a cut transfer: joined only where it continues this file.
            return continuesTransfer(head, m_firstHead, received(), m_announced);
        }
        const wxString length = wxString::FromUTF8(head.contentLength);
        if (isOversizedLength(length)) {
            m_post(WORKER_EVENT_SIZE, countPayload(UNKNOWN_SIZE));
            return false;  // more than a size can count: nothing is downloaded
        }
        m_announced = announcedSize(length);
        m_post(WORKER_EVENT_SIZE, countPayload(m_announced));
        m_fd = createPackageFile(m_filePath);
        if (m_fd < 0) {
            m_saveFailed = true;
            return false;  // nothing is read from the connection
        }
        m_buffer.assign(static_cast<size_t>(m_options.chunkBytes), 0);
        m_firstHead = head;
        m_validator = resumptionValidator(head);
        return true;
    }

    bool bodyArrives(const char* data, size_t size) override {
        // A total beyond what a payload can carry, or a continuation beyond
        // the announced size: keep what fits and stop.
        const std::int32_t limit =
            m_continuing ? std::min(m_options.maxTotalBytes, m_announced) : m_options.maxTotalBytes;
        while (size > 0) {
            const size_t allowed = static_cast<size_t>(limit - m_total) - m_filled;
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
    // closed, or removed when it could not take every byte. A second
    // descriptor of the written file stays open for reading it back.
    void finish() {
        if (m_fd < 0) {
            return;  // never created: whatever stands at the path is not ours
        }
        endPass(false);
        m_writtenFile = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        m_saveFailed = !closeFile() || m_writtenFile < 0 || m_saveFailed;
        if (m_saveFailed) {
            ::unlink(m_filePath.fn_str());  // no partial package stays behind
            closeWrittenFile();
        }
    }

    // The package could not be created or written.
    bool saveFailed() const { return m_saveFailed; }

    // Whether a transfer that ended so may be resumed: it was cut short of
    // the announced size (an answer that names its range ends short of it
    // only when cut, even when the connection closed in order), the first
    // answer allowed resumption, and the file took every byte.
    bool canResume(HttpEnding ending) const {
        const bool cut =
            ending == HttpEnding::Interrupted || (ending == HttpEnding::Complete && m_continuing);
        return cut && !m_validator.empty() && m_fd >= 0 && !m_saveFailed && m_announced > 0 &&
               received() < m_announced;
    }

    // The header lines that ask for the rest; the next answer must continue
    // the file to be received.
    std::vector<std::string> resumptionRequest() {
        m_continuing = true;
        return resumptionHeaders(received(), m_validator);
    }

    // After finish: whether the file holds what the server announced, as the
    // window will find it before the hand-off.
    bool holdsAnnouncedSize() const {
        struct stat info;
        return m_writtenFile >= 0 && ::fstat(m_writtenFile, &info) == 0 &&
               isAnnouncedPackageSize(info.st_size, m_announced);
    }

    // After finish: the written file, open for reading; -1 if there is none.
    int writtenFile() const { return m_writtenFile; }

    void closeWrittenFile() {
        if (m_writtenFile >= 0) {
            ::close(m_writtenFile);
            m_writtenFile = -1;
        }
    }

private:
    // Bytes received so far: those written and those of the pass under way.
    std::int64_t received() const { return std::int64_t{m_total} + std::int64_t(m_filled); }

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
    int m_writtenFile = -1;
    std::int32_t m_announced = UNKNOWN_SIZE;
    AnswerHead m_firstHead;
    std::string m_validator;  // empty: the transfer cannot be resumed
    bool m_continuing = false;
    std::vector<char> m_buffer;
    size_t m_filled = 0;
    std::int32_t m_total = 0;
    bool m_saveFailed = false;
};

// Requests an address as the package is requested, following redirects to
// addresses the worker accepts; the answer that is no redirect goes to the
// receiver, and its address to answered if given. NoAnswer after too many
// redirects or one that the worker does not follow.
HttpEnding fetchFollowingRedirects(std::string address, const DownloadOptions& options,
                                   HttpReceiver& receiver, std::string* answered = nullptr) {
    for (int redirects = 0;; ++redirects) {
        HttpExchange exchange(address, options.limits);
        exchange.stopAtRedirects();
        exchange.useProxy(options.proxy);
        const HttpEnding ending = exchange.run(receiver);
        if (ending != HttpEnding::Redirected) {
            if (answered != nullptr) {
                *answered = address;
            }
            return ending;
        }
        const std::string target = exchange.redirectTarget();
        if (redirects == MOST_PACKAGE_REDIRECTS ||
            !isAcceptedRedirect(wxString::FromUTF8(address), wxString::FromUTF8(target))) {
            return HttpEnding::NoAnswer;
        }
        address = target;
    }
}

// Asks the address that answered for the rest of a cut transfer, as the
// package is requested but for the range; no redirect is followed.
HttpEnding resumeTransfer(const std::string& address, const DownloadOptions& options,
                          PackagePasses& passes) {
    HttpExchange exchange(address, options.limits);
    exchange.stopAtRedirects();
    exchange.useProxy(options.proxy);
    for (const std::string& line : passes.resumptionRequest()) {
        exchange.addHeader(line);
    }
    return exchange.run(passes);
}

// Fetches the package into its passes, resuming a cut transfer where it may;
// false when no answer came.
bool fetchPackage(const std::string& address, const DownloadOptions& options,
                  PackagePasses& passes) {
    std::string answered;
    HttpEnding ending = fetchFollowingRedirects(address, options, passes, &answered);
    if (ending == HttpEnding::NoAnswer) {
        return false;
    }
    for (int resumptions = 0; passes.canResume(ending) && resumptions < MOST_RESUMPTIONS;
         ++resumptions) {
        std::this_thread::sleep_for(std::chrono::microseconds(options.resumptionPauseMicroseconds));
        ending = resumeTransfer(answered, options, passes);
    }
    return true;
}

// Whether the signature beside the package address signs the written file
// with the build's key, for the file name that the address announced and
// recently enough, and the path still names that file.
bool packageVerified(const wxString& packageAddress, const wxString& filePath, int writtenFile,
                     const DownloadOptions& options) {
    BodyCollector signature(MOST_SIGNATURE_BYTES);  // a longer one is abandoned: not verified
    PackageClaims claims;
    claims.fileName = packageFileName(packageAddress);
    claims.oldestTimestamp = options.oldestPackageTimestamp;
    return !claims.fileName.empty() &&
           fetchFollowingRedirects(packageAddress.utf8_string() + SIGNATURE_SUFFIX, options,
                                   signature) == HttpEnding::Complete &&
           packageSignatureVerifies(writtenFile, options.publicKey, signature.bytes(), claims) &&
           pathNamesFile(filePath, writtenFile);
}

}  // namespace

bool isAnnouncedPackageSize(long long fileBytes, std::int32_t announcedBytes) {
    // Sizes travel as signed 32-bit numbers, so the low 32 bits are compared.
    return announcedBytes > 0 &&
           static_cast<std::int32_t>(static_cast<std::uint32_t>(fileBytes)) == announcedBytes;
}

WorkerTexts::WorkerTexts()
    : downloadError(wxGetTranslation(DOWNLOAD_ERROR_TEXT)),
      saveFailed(translatedFormat(SAVE_FAILED_TEXT)),
      notVerified(wxGetTranslation(NOT_VERIFIED_TEXT)) {}

DownloadOptions::DownloadOptions()
    : chunkBytes(buildSettings::downloadChunkBytes()),
      pauseMicroseconds(buildSettings::downloadPauseMicroseconds()),
      limits(buildSettings::httpLimits()),
      maxTotalBytes(std::numeric_limits<std::int32_t>::max()),
      proxy(proxyFromEnvironment()),
      publicKey(buildSettings::packagePublicKey()),
      oldestPackageTimestamp(buildSettings::oldestPackageTimestamp()),
      resumptionPauseMicroseconds(RESUMPTION_PAUSE_MICROSECONDS) {}

bool isAcceptedPackageAddress(const wxString& address) {
    for (const wxUniChar c : address) {
        if (c <= ' ' || c == 0x7f) {
            return false;
        }
    }
    const wxURI uri(address);
    return std::find(std::begin(PACKAGE_SCHEMES), std::end(PACKAGE_SCHEMES), uri.GetScheme()) !=
               std::end(PACKAGE_SCHEMES) &&
           !uri.GetServer().empty();
}

bool isAcceptedRedirect(const wxString& from, const wxString& to) {
    return isAcceptedPackageAddress(to) &&
           (wxURI(from).GetScheme() != TLS_SCHEME || wxURI(to).GetScheme() == TLS_SCHEME);
}

std::string packageFileName(const wxString& address) {
    const std::string path = wxURI(address).GetPath().utf8_string();
    std::string name;
    if (!percentDecoded(path.substr(path.rfind('/') + 1), &name)) {
        return std::string();
    }
    return name;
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

wxThread::ExitCode MyWorkerThread::Entry() {
    if (!isAcceptedPackageAddress(m_url)) {
        post(WORKER_EVENT_END, END_PAYLOAD);  // no request, no file
        return 0;
    }
    PackagePasses passes(m_filePath, m_options, [this](int eventType, const wxString& payload) {
        post(eventType, payload);
    });
    if (!fetchPackage(m_url.utf8_string(), m_options, passes)) {
        post(WORKER_EVENT_ERROR, m_options.texts.downloadError);
        return 0;
    }
    passes.finish();  // the file is closed before the window measures it
    if (passes.saveFailed()) {
        post(WORKER_EVENT_ERROR, wxString::Format(m_options.texts.saveFailed, m_filePath));
        return 0;
    }
    // A signed build hands on no package whose signature does not verify, and
    // keeps none that could not be verified: an incomplete one is removed too,
    // and the window, finding no package, reports it as incomplete.
    const bool isSigned = !m_options.publicKey.empty();
    const bool whole = passes.holdsAnnouncedSize();
    const bool refused =
        isSigned && whole && !packageVerified(m_url, m_filePath, passes.writtenFile(), m_options);
    if ((refused || (isSigned && !whole)) && pathNamesFile(m_filePath, passes.writtenFile())) {
        ::unlink(m_filePath.fn_str());
    }
    passes.closeWrittenFile();  // no descriptor of ours is left when the window takes over
    if (refused) {
        post(WORKER_EVENT_ERROR, m_options.texts.notVerified);
        return 0;
    }
    post(WORKER_EVENT_END, END_PAYLOAD);
    return 0;
}
