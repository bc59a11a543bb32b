// Support for the net-link tests: a peer on the loopback address written with the C
// library's sockets (so that the code under test meets a socket it did not make itself),
// and waits for a descriptor to become readable.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "viewer/app/net/hvn_net.h"

namespace nettest {

// The viewer's keywords and their counts of argument lines.
inline const char *const KEYWORDS[] = {"LABELS",      "EDIT_LABELS",    "ACK",  "EXIT_VELTO",
                                       "ZOOM_LABELS", "SELECTION_MODE", nullptr};
inline const int COUNTS[] = {1, 1, 0, 0, 1, 1};

// True when the descriptor has something to read (or an end) within ms.
inline bool waitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// The next result of hvnNetGetMessage other than 0 within ms (0 when none came).
inline int nextMessage(int socket, const char **message, int ms = 3000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int r = hvnNetGetMessage(socket, message);
        if (r != 0) return r;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        waitReadable(socket, int(left.count()));
    }
}

// A TCP listener on 127.0.0.1 and an ephemeral port, with the one connection it accepts.
class Peer {
public:
    explicit Peer(int backlog = 1)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listener, backlog) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Peer()
    {
        closeConnection();
        if (listener >= 0) ::close(listener);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    bool acceptOne(int ms = 3000)
    {
        if (!waitReadable(listener, ms)) return false;
        conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return conn >= 0;
    }
    // Writes every byte (waiting as a blocking socket does).
    bool write(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(conn, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // What arrives until nothing more comes for quietMs.
    std::string readAvailable(int quietMs = 200)
    {
        std::string got;
        char buf[65536];
        while (waitReadable(conn, quietMs)) {
            ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }
    void closeConnection()
    {
        if (conn >= 0) ::close(conn);
        conn = -1;
    }

    int listener = -1;
    int conn = -1;
    int port = 0;
};

}  // namespace nettest
