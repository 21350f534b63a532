/*
 * Runs a small HTTP/1.1 server for tests on a loopback port that the system picks. The constructor
 * sets up the listening socket and a stop pipe, then starts a thread in serve(). serve() polls
 * both, answers one request per connection through the handler, and ends when the stop pipe
 * becomes readable. The destructor writes to that pipe and joins the thread before closing any
 * descriptor. Replies marked hang keep their connection open until the server stops.
 */
#include "local_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dunefold::pacman::testing {

namespace {

void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a client that already closed into an error return instead of a
        // SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        // On an error or a zero-byte send the rest is given up silently.
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Reads the request head; returns the path of its request line.
std::string read_request_path(int fd) {
    std::string head;
    char buffer[1024];
    // Reads until the blank line that ends the head, or until the client closes or fails; any body
    // is ignored.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // The path lies between the first two spaces: "GET /arch/lastsync HTTP/1.1" gives
    // "/arch/lastsync". With fewer than two spaces it is empty.
    const std::size_t first = head.find(' ');
    const std::size_t second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        return {};
    }
    return head.substr(first + 1, second - first - 1);
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::function<HttpReply(const std::string&)> handler)
    : m_handler(std::move(handler)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, read back below with getsockname.
    address.sin_port = 0;
    // Any failure in creating the socket, binding, listening or making the pipe throws, so no
    // thread is ever started on a half-built server.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::pipe2(m_stop_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot start the test HTTP server");
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts last, after the port and both descriptors exist.
    m_thread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    const char stop = 'x';
    // The stop byte wakes the poll; join comes before the closes so serve() never polls a
    // descriptor that is already closed.
    [[maybe_unused]] const ssize_t n = ::write(m_stop_pipe[1], &stop, 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_stop_pipe[0]);
    ::close(m_stop_pipe[1]);
}

void LocalHttpServer::serve() {
    std::vector<int> held;  // connections left hanging on purpose
    for (;;) {
        // Waits with no timeout on the listener and the stop pipe together.
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop_pipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // Stop is checked before accept, so a connection that is pending when the server stops is
        // never answered.
        if (fds[1].revents != 0) {
            break;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Counted before the handler runs, so connections that hang count too.
        ++m_requests;
        const HttpReply reply = m_handler(read_request_path(client));
        // A hung connection stays open and unanswered until serve() ends, and is closed then.
        if (reply.hang) {
            held.push_back(client);
            continue;
        }
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        // Connection: close plus shutting down the write side lets the client read exactly
        // Content-Length bytes and then end of file.
        response += "Connection: close\r\n\r\n";
        send_all(client, response);
        send_all(client, reply.body);
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
    for (const int fd : held) {
        ::close(fd);
    }
}

}  // namespace dunefold::pacman::testing
