#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One scripted answer: the bytes of the status line and headers, the body, and
// how the connection behaves while the body is sent.
struct ScriptedResponse {
    std::string head;      // status line and headers, each ended by CR LF, without the empty line
    bool headEnds = true;  // false: head is sent as it stands, without the empty line
    std::string body;
    // Send only this many body bytes, then stall (keep the connection open
    // until the server stops) or close the connection.
    std::size_t sendOnly = std::string::npos;
    bool closeAfterSending = true;
    // Read the request, then send nothing at all until the server stops.
    bool silent = false;
    // After the head and body: piece after piece (its argument counts from 0),
    // each after a pause, for as long as the client takes them.
    std::function<std::string(std::size_t piece)> endless;
    int endlessPauseMs = 0;

    static ScriptedResponse ok(const std::string& body, bool withLength = true);
    static ScriptedResponse status(int code, const std::string& reason,
                                   const std::string& body = std::string());
    static ScriptedResponse silence();
    // Sends start as it stands, then the pieces, without end.
    static ScriptedResponse unending(const std::string& start,
                                     std::function<std::string(std::size_t)> piece,
                                     int pauseMs = 0);
    // Answers that never end where a client would wait for their end.
    static ScriptedResponse endlessStatusLine();
    static ScriptedResponse endlessHeaderLine();
    static ScriptedResponse everMoreHeaders();
    // After start (a head and the beginning of a body), more body without end;
    // dripFedBody sends one byte at a time with a pause before each.
    static ScriptedResponse endlessBody(const std::string& start);
    static ScriptedResponse dripFedBody(const std::string& start, int pauseMs);
};

// An HTTP server on 127.0.0.1 at an ephemeral port that answers each request
// with the next response of its script (the last one repeats) and records the
// exact request bytes it received.
class ScriptedHttpServer {
public:
    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    unsigned short port() const { return m_port; }
    std::string hostAndPort() const;

    void setScript(std::vector<ScriptedResponse> script);
    // Chooses the answer from the request instead of the script.
    void setHandler(std::function<ScriptedResponse(const std::string& request)> handler);

    std::vector<std::string> requests() const;
    // Waits until at least count requests have arrived; false on timeout.
    bool waitForRequests(std::size_t count, int timeoutMs) const;

private:
    void acceptLoop();
    void serve(int client);
    ScriptedResponse answerFor(const std::string& request);

    int m_listener = -1;
    unsigned short m_port = 0;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_acceptThread;
    std::vector<std::thread> m_connections;

    std::mutex m_handlerCalls;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ScriptedResponse> m_script;
    std::size_t m_nextAnswer = 0;
    std::function<ScriptedResponse(const std::string&)> m_handler;
    std::vector<std::string> m_requests;
    bool m_stopping = false;
};

// A loopback port on which nothing listens.
unsigned short refusedPort();
