// What tools/release check and status fetch from the update server, with the
// installer's own requests and bounds.
#pragma once

#include "NewestSignature.h"

#include "HttpFetch.h"
#include "PackageTransfer.h"
#include "ReleaseIndex.h"
#include "ReleaseRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The update server of a request, as the installers reach it.
struct UpdateServer {
    std::string scheme;
    std::string hostAndPort;
    WebAddress address(const std::string& path) const;
    // The update query of installers built for the request's system, channel and build.
    WebAddress answerAddress(const ReleaseRequest& request) const;
};

// The update answer for the installers of a request, as they fetch it.
struct FetchedAnswer {
    WebAddress address;  // the update query
    HttpText text;
    // The package address it names (see findDownloadAddress); none when it
    // did not come or names none.
    std::optional<std::string> packageAddress;
    std::vector<std::string> mirrors;  // the further sources it names (see findMirrorAddresses)
    // Why there is no package address, for the vendor, with what to do.
    std::string problem;
};
FetchedAnswer fetchAnswer(const UpdateServer& server, const ReleaseRequest& request,
                          const HttpSetup& setup);

// The server's index of published packages.
struct ServerIndex {
    bool fetched = false;  // false: the server has none (404), or it did not come (problem)
    std::string problem;   // empty for a 404
    std::vector<PublishedRelease> releases;
    std::size_t unreadLines = 0;
    std::string cacheControl;
};
ServerIndex fetchServerIndex(const UpdateServer& server, const HttpSetup& setup);

// Whether a Cache-Control lets a cache on the way keep the answer: anything
// but no-cache, no-store, or max-age=0 without a longer age for shared
// caches (s-maxage) or for stale answers (stale-while-revalidate,
// stale-if-error). No header at all lets every cache choose.
bool mayBeCached(const std::string& cacheControl);

// Why a file served coded fails: earlier installers cannot read it.
std::string codedServingProblem(const std::string& coding);

// The signature file at address + ".minisig", as installers fetch it (through
// redirects, at most 16 KiB), and the clocks that installers judge it by
// (this machine's and the answer's Date, where it came over https); false,
// with the problem, when it does not come whole or comes coded.
bool fetchSignatureFile(const WebAddress& packageAddress, const DownloadOptions& options,
                        std::string* bytes, std::string* problem, JudgingClocks* clocks = nullptr);

// A fetch's problem (see HttpExchange::problem) followed by what the vendor
// can do about it: "...: HTTP status 404; put the file where the server
// serves it". The problem as it is where no remedy is known.
std::string withRemedy(const std::string& problem);

// A signing time as "2027-01-03 10:00:00 UTC".
std::string utcDate(std::int64_t time);

// Takes the head of the first answer and stops there.
class FirstHead : public HttpReceiver {
public:
    bool answerStarts(const AnswerHead& head) override {
        m_head = head;
        return false;
    }
    bool bodyArrives(const char*, std::size_t) override { return false; }
    const AnswerHead& head() const { return m_head; }

private:
    AnswerHead m_head;
};
