/*
 * Answers HTTP requests on a loopback port with whole, cut, stalled or endless responses. The
 * accept loop gives each connection a thread of its own, which reads one request, gets its answer
 * from answerFor, sends it, then closes the socket or holds it open. The script, the handler and
 * the recorded requests are shared between these threads and the test under m_mutex. The waits on
 * sockets also watch the read end of a pipe, whose write end the destructor closes to end them.
 */
#include "ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {

int bindLoopback(unsigned short* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    // Port 0 let the kernel pick a free port, so its number is known only by asking the socket
    // after the bind.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Sends while the client takes the bytes; false once it has gone or the
// server stops (wakeFd becomes readable).
bool sendAll(int fd, const char* data, std::size_t size, int wakeFd) {
    while (size > 0) {
        pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        ::poll(waits, 2, -1);
        // Closing the pipe's write end is reported as POLLHUP, which poll sets though only POLLIN
        // was asked for, so any nonzero revents counts as the stop.
        if (waits[1].revents != 0) {
            return false;
        }
        // MSG_DONTWAIT keeps a large send from blocking where the pipe is not watched: if 5000 of
        // 16384 bytes fit, the loop polls again for the other 11384. MSG_NOSIGNAL turns a broken
        // connection into an error return instead of a SIGPIPE, which would end the process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Waits for ms; false when the server stops meanwhile.
bool pause(int ms, int wakeFd) {
    pollfd wake = {wakeFd, POLLIN, 0};
    // poll gives 0 only when the time ran out. Without a pause the pipe is not looked at here; the
    // sendAll that follows does so.
    return ms <= 0 || ::poll(&wake, 1, ms) == 0;
}

}  // namespace

// The length is that of the whole body, even if the caller then lowers sendOnly: a body of 100
// bytes with sendOnly 40 announces 100 and sends 40.
ScriptedResponse ScriptedResponse::ok(const std::string& body, bool withLength) {
    ScriptedResponse response;
    response.head = "HTTP/1.0 200 OK\r\n";
    if (withLength) {
        response.head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    response.body = body;
    return response;
}

ScriptedResponse ScriptedResponse::status(int code, const std::string& reason,
                                          const std::string& body) {
    ScriptedResponse response;
    response.head = "HTTP/1.0 " + std::to_string(code) + " " + reason + "\r\n" +
                    "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response.body = body;
    return response;
}

ScriptedResponse ScriptedResponse::silence() {
    ScriptedResponse response;
    response.silent = true;
    // Otherwise serve would close the socket right after reading the request, and the client would
    // see an end instead of silence.
    response.closeAfterSending = false;
    return response;
}

ScriptedResponse ScriptedResponse::unending(const std::string& start,
                                            std::function<std::string(std::size_t)> piece,
                                            int pauseMs) {
    ScriptedResponse response;
    response.head = start;
    // With no empty line added, start decides where the pieces land: after an unfinished line they
    // lengthen it, after an empty line they are body.
    response.headEnds = false;
    response.endless = std::move(piece);
    response.endlessPauseMs = pauseMs;
    return response;
}

namespace {

std::string filler(std::size_t) { return std::string(16384, '#'); }

}  // namespace

ScriptedResponse ScriptedResponse::endlessStatusLine() { return unending("HTTP/1.0 200 ", filler); }

ScriptedResponse ScriptedResponse::endlessHeaderLine() {
    return unending("HTTP/1.0 200 OK\r\nX-Filler: ", filler);
}

ScriptedResponse ScriptedResponse::everMoreHeaders() {
    // Each piece is a complete header, "X-Header-0: a", then "X-Header-1: a", but the empty line
    // that would end them never comes.
    return unending("HTTP/1.0 200 OK\r\n", [](std::size_t piece) {
        return "X-Header-" + std::to_string(piece) + ": a\r\n";
    });
}

ScriptedResponse ScriptedResponse::endlessBody(const std::string& start) {
    return unending(start, filler);
}

ScriptedResponse ScriptedResponse::dripFedBody(const std::string& start, int pauseMs) {
    return unending(
        start, [](std::size_t) { return std::string("#"); }, pauseMs);
}

ScriptedHttpServer::ScriptedHttpServer() {
    m_listener = bindLoopback(&m_port);
    ::listen(m_listener, 16);
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create a pipe");
    }
    // The thread polls the listener and the pipe from its first step, so both must exist before it
    // starts.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    ::close(m_wakePipe[1]);  // wakes the accept loop and every stalled connection
    // Only the accept thread adds to m_connections, so it is joined first; after that the vector
    // can be walked without a lock.
    m_acceptThread.join();
    for (std::thread& connection : m_connections) {
        connection.join();
    }
    ::close(m_wakePipe[0]);
    ::close(m_listener);
}

std::string ScriptedHttpServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

// The next scripted answer is the first of the new script. Recorded requests stay, and a handler
// already set still takes precedence.
void ScriptedHttpServer::setScript(std::vector<ScriptedResponse> script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::move(script);
    m_nextAnswer = 0;
}

void ScriptedHttpServer::setHandler(
    std::function<ScriptedResponse(const std::string& request)> handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<std::string> ScriptedHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool ScriptedHttpServer::waitForRequests(std::size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count is of all requests since construction, so those that came before the call can
    // satisfy it at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void ScriptedHttpServer::acceptLoop() {
    for (;;) {
        pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        ::poll(waits, 2, -1);
        if (waits[1].revents != 0) {
            return;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            m_connections.emplace_back([this, client] { serve(client); });
        }
    }
}

ScriptedResponse ScriptedHttpServer::answerFor(const std::string& request) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Recorded before the answer is chosen, so a test can see a request whose answer is still held
    // back.
    m_requests.push_back(request);
    m_changed.notify_all();
    if (m_handler) {
        // One handler call at a time, without the lock: a handler that holds
        // its answer back leaves the requests readable.
        const auto handler = m_handler;
        // The handler was copied under the lock, so setHandler can replace m_handler while the old
        // one runs.
        lock.unlock();
        const std::lock_guard<std::mutex> calls(m_handlerCalls);
        return handler(request);
    }
    if (m_script.empty()) {
        return ScriptedResponse::status(404, "Not Found");
    }
    // A script of two responses is read at indexes 0, 1, 1 and so on. The empty script has
    // returned above, where size() - 1 would have wrapped around.
    const ScriptedResponse& answer = m_script[std::min(m_nextAnswer, m_script.size() - 1)];
    ++m_nextAnswer;
    return answer;
}

void ScriptedHttpServer::serve(int client) {
    std::string request;
    char buffer[4096];
    // The search covers all bytes gathered so far, so an empty line split between two reads is
    // found. A request body is not waited for.
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd waits[2] = {{client, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        ::poll(waits, 2, -1);
        if (waits[1].revents != 0) {
            ::close(client);
            return;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(client);
            return;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const ScriptedResponse answer = answerFor(request);
    if (!answer.silent) {
        const std::string head = answer.head + (answer.headEnds ? "\r\n" : "");
        // The default sendOnly, npos, is larger than any body and so gives the whole of it.
        const std::size_t bodyBytes = std::min(answer.sendOnly, answer.body.size());
        bool open = sendAll(client, head.data(), head.size(), m_wakePipe[0]) &&
                    sendAll(client, answer.body.data(), bodyBytes, m_wakePipe[0]);
        for (std::size_t piece = 0; open && answer.endless; ++piece) {
            const std::string bytes = answer.endless(piece);
            open = pause(answer.endlessPauseMs, m_wakePipe[0]) &&
                   sendAll(client, bytes.data(), bytes.size(), m_wakePipe[0]);
        }
    }
    if (!answer.closeAfterSending) {
        pollfd wake = {m_wakePipe[0], POLLIN, 0};
        ::poll(&wake, 1, -1);  // stall until the server stops
    }
    ::close(client);
}

unsigned short refusedPort() {
    unsigned short port = 0;
    const int fd = bindLoopback(&port);
    ::close(fd);  // bound but never listening: connections are refused
    return port;
}
