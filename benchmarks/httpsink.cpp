// SPDX-License-Identifier: GPL-3.0-or-later
// The server side of the forwarding benchmark (benchmarks/forward-loopback.sh): a
// keep-alive HTTP/1.1 server on 127.0.0.1 that answers every POST 200 with an empty body
// and counts them; a GET answers the count so far. Plain C++ and poll(), one thread, so
// that it costs far less per request than the client it measures.
//
//   quendal-httpsink PORTFILE
//       takes a free port and writes it to PORTFILE, then serves until SIGTERM or SIGINT.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void die(const char *what)
{
    std::perror(what);
    std::exit(2);
}

struct Connection
{
    int fd;
    std::string in;
};

// Answers the whole requests at the front of `c.in`; false when the connection must close.
bool serve(Connection &c, long long *posts)
{
    std::string out;
    for (;;) {
        const size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos)
            break;
        size_t length = 0;
        size_t at = 0;
        while (at < end) {
            size_t eol = c.in.find("\r\n", at);
            if (eol == std::string::npos || eol > end)
                eol = end;
            if (eol - at > 15 && strncasecmp(c.in.data() + at, "content-length:", 15) == 0)
                length = std::strtoul(c.in.c_str() + at + 15, nullptr, 10);
            at = eol + 2;
        }
        if (c.in.size() < end + 4 + length)
            break;
        const bool post = c.in.compare(0, 5, "POST ") == 0;
        c.in.erase(0, end + 4 + length);
        if (post) {
            ++*posts;
            out += "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        } else {
            const std::string body = std::to_string(*posts);
            out += "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nContent-Type: text/plain\r\n\r\n" + body;
        }
    }
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(c.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quendal-httpsink PORTFILE\n");
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        die("socket");
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0)
        die("bind");
    if (::listen(listener, 64) < 0)
        die("listen");
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
    {
        const std::string temporary = std::string(argv[1]) + ".new";
        FILE *f = std::fopen(temporary.c_str(), "w");
        if (!f)
            die(argv[1]);
        std::fprintf(f, "%d\n", ntohs(address.sin_port));
        std::fclose(f);
        if (std::rename(temporary.c_str(), argv[1]) < 0)
            die(argv[1]);
    }

    long long posts = 0;
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    char buffer[65536];
    for (;;) {
        fds.assign(1, pollfd {listener, POLLIN, 0});
        for (const Connection &c : connections)
            fds.push_back(pollfd {c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            die("poll");
        for (size_t i = connections.size(); i-- > 0;) {
            if (fds[i + 1].revents == 0)
                continue;
            Connection &c = connections[i];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, size_t(n));
                if (serve(c, &posts))
                    continue;
            }
            ::close(c.fd);
            connections.erase(connections.begin() + long(i));
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                connections.push_back(Connection {fd, {}});
            }
        }
    }
}
