#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace dunefold::pacman::testing {

/// How the server answers one request.
struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    bool hang = false;  // accept, then never answer
};

/// An HTTP/1.1 server on 127.0.0.1 (a port the system picks) on its own
/// thread, answering every request with what the handler returns for its
/// path. Stops and closes every connection when destroyed.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::function<HttpReply(const std::string& path)> handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] int requests() const { return m_requests.load(); }

private:
    void serve();

    std::function<HttpReply(const std::string&)> m_handler;
    int m_listener = -1;
    int m_stop_pipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

}  // namespace dunefold::pacman::testing
