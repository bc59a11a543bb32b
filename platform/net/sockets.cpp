// Winsock-shaped sockets over POSIX sockets (see sockets.h). This file alone sees both worlds:
// the C library's headers come first and the values we need from them are taken under other
// names, because sockets.h then replaces their macros with Winsock's names and numbers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace px {
// Calls into the C library below take these values; the same names without px are the numbers that
// callers of winsock pass in. Mixing them up still compiles, since both are plain integers.
constexpr int afInet = AF_INET;
constexpr int solSocket = SOL_SOCKET;
constexpr int soReuseAddr = SO_REUSEADDR;
constexpr int soLinger = SO_LINGER;
constexpr int soError = SO_ERROR;
constexpr int soType = SO_TYPE;
constexpr int msgPeek = MSG_PEEK;
constexpr int msgNoSignal = MSG_NOSIGNAL;
constexpr int msgDontWait = MSG_DONTWAIT;
constexpr int sockStream = SOCK_STREAM;
constexpr int sockDgram = SOCK_DGRAM;
}  // namespace px

#include "platform/net/sockets.h"
#include "platform/sys/error.h"

namespace winsock {

namespace {

std::atomic<int> gStartups{0};

struct ErrnoMap {
    int err;
    int wsa;
};

const ErrnoMap ERRNO_MAP[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},  // a non-blocking connect under way, as Winsock reports it
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},  // the peer is gone; Winsock has no broken pipe
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// An errno missing from the table becomes WSAEINVAL, and so does 0, which is why callers test for
// success before translating.
int wsaFromErrno(int err)
{
    for (const ErrnoMap &m : ERRNO_MAP)
        if (m.err == err) return m.wsa;
    return WSAEINVAL;
}

// Records the code where WSAGetLastError reads it and hands back SOCKET_ERROR, so int functions
// can return the call directly. Those returning a SOCKET or a pointer must return their own
// failure value instead.
int fail(int wsa)
{
    SetLastError(DWORD(wsa));
    return SOCKET_ERROR;
}

// Call it straight after the failing system call, before anything else can overwrite errno.
int failErrno() { return fail(wsaFromErrno(errno)); }

// False (with WSANOTINITIALISED) while no WSAStartup is in force.
bool started()
{
    if (gStartups.load() > 0) return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

// The descriptor of a socket, or -1 (with WSAENOTSOCK) for a value no descriptor can have.
int fdOf(SOCKET s)
{
    // INVALID_SOCKET, all bits set, is caught here. A closed descriptor in the int range passes,
    // and it is left to the system call to reject it.
    if (s > SOCKET(INT_MAX)) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    return int(s);
}

bool toPosix(const sockaddr *name, int namelen, ::sockaddr_in *out)
{
    if (!name || namelen < int(sizeof(sockaddr_in))) {
        fail(WSAEFAULT);
        return false;
    }
    const sockaddr_in *in = reinterpret_cast<const sockaddr_in *>(name);
    if (in->sin_family != AF_INET) {
        fail(WSAEAFNOSUPPORT);
        return false;
    }
    std::memset(out, 0, sizeof *out);
    out->sin_family = px::afInet;
    // Port and address are in network byte order on both sides, so they are copied without
    // swapping.
    out->sin_port = in->sin_port;
    out->sin_addr.s_addr = in->sin_addr.s_addr;
    return true;
}

// Copies a POSIX address out as far as *namelen allows; *namelen becomes the full size.
void fromPosix(const ::sockaddr_in &in, sockaddr *name, int *namelen)
{
    if (!name || !namelen) return;
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
    // A short buffer gets a cut address, yet *namelen reports the full size: with 8 given, 8 bytes
    // are copied. accept may pass null pointers, which are ignored above.
    int n = *namelen < int(sizeof out) ? *namelen : int(sizeof out);
    if (n > 0) std::memcpy(name, &out, size_t(n));
    *namelen = int(sizeof out);
}

int sendFlags(int flags, int *out)
{
    // Flags outside these two are refused instead of being dropped silently. msgNoSignal is always
    // added, so writing to a closed connection yields EPIPE, mapped to WSAECONNRESET, and not a
    // SIGPIPE that could end the process.
    if (flags & ~(MSG_NOSIGNAL | MSG_DONTWAIT)) return fail(WSAEOPNOTSUPP);
    *out = px::msgNoSignal | ((flags & MSG_DONTWAIT) ? px::msgDontWait : 0);
    return 0;
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData)
{
    // The low byte is the major version: 0x0202 reads as 2.2 and is accepted, 0x0001 as 1.0 and is
    // refused. Any accepted version is answered with 1.1.
    int major = wVersionRequested & 0xff, minor = (wVersionRequested >> 8) & 0xff;
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    if (!lpWSAData) return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = MAKEWORD(1, 1);
    lpWSAData->wHighVersion = MAKEWORD(1, 1);
    std::strcpy(lpWSAData->szDescription, "Sockets over POSIX");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = 0xffff;
    lpWSAData->iMaxUdpDg = 0xffff;
    gStartups++;
    return 0;
}

int WSACleanup()
{
    if (!started()) return SOCKET_ERROR;
    // Sockets still open are not closed here, and once the count is 0 closesocket refuses them, so
    // close them first.
    gStartups--;
    return 0;
}

int WSAGetLastError() { return int(GetLastError()); }

SOCKET socket(int af, int type, int protocol)
{
    if (!started()) return INVALID_SOCKET;
    if (af != AF_INET) {
        fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    int kind;
    if (type == SOCK_STREAM) kind = px::sockStream;
    else if (type == SOCK_DGRAM) kind = px::sockDgram;
    else {
        fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = ::socket(px::afInet, kind | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        failErrno();
        return INVALID_SOCKET;
    }
    return SOCKET(fd);
}

int closesocket(SOCKET s)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    // The descriptor is gone even when close reports an interruption: never close it twice.
    if (::close(fd) != 0 && errno != EINTR) return failErrno();
    return 0;
}

int bind(SOCKET s, const sockaddr *name, int namelen)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    ::sockaddr_in in;
    // toPosix is skipped for a bad descriptor, so WSAENOTSOCK is not overwritten by an address
    // error.
    if (fd < 0 || !toPosix(name, namelen, &in)) return SOCKET_ERROR;
    if (::bind(fd, reinterpret_cast<::sockaddr *>(&in), sizeof in) != 0) return failErrno();
    return 0;
}

int listen(SOCKET s, int backlog)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    if (::listen(fd, backlog) != 0) return failErrno();
    return 0;
}

SOCKET accept(SOCKET s, sockaddr *addr, int *addrlen)
{
    if (!started()) return INVALID_SOCKET;
    int fd = fdOf(s);
    if (fd < 0) return INVALID_SOCKET;
    // A socket accepted under Winsock takes over the listener's non-blocking mode, but Linux
    // accept does not pass it on, so it is read here and given to accept4.
    int fl = ::fcntl(fd, F_GETFL);
    int flags = SOCK_CLOEXEC | ((fl >= 0 && (fl & O_NONBLOCK)) ? SOCK_NONBLOCK : 0);
    ::sockaddr_in in{};
    socklen_t len = sizeof in;
    int got;
    do got = ::accept4(fd, reinterpret_cast<::sockaddr *>(&in), &len, flags);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        failErrno();
        return INVALID_SOCKET;
    }
    fromPosix(in, addr, addrlen);
    return SOCKET(got);
}

int connect(SOCKET s, const sockaddr *name, int namelen)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    ::sockaddr_in in;
    if (fd < 0 || !toPosix(name, namelen, &in)) return SOCKET_ERROR;
    if (::connect(fd, reinterpret_cast<::sockaddr *>(&in), sizeof in) == 0) return 0;
    // An interrupted connect goes on in the background, and calling it again would fail with
    // EALREADY. A non-blocking connect leaves here with EINPROGRESS, seen by the caller as
    // WSAEWOULDBLOCK.
    if (errno != EINTR) return failErrno();
    // A blocking connect is not interrupted under Winsock: wait for its outcome.
    ::pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
    // Writable means only that the attempt has ended; SO_ERROR tells how, with 0 for success.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, px::solSocket, px::soError, &err, &len) != 0) return failErrno();
    return err ? fail(wsaFromErrno(err)) : 0;
}

int getsockname(SOCKET s, sockaddr *name, int *namelen)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    if (!name || !namelen || *namelen < int(sizeof(sockaddr_in))) return fail(WSAEFAULT);
    ::sockaddr_in in{};
    socklen_t len = sizeof in;
    if (::getsockname(fd, reinterpret_cast<::sockaddr *>(&in), &len) != 0) return failErrno();
    fromPosix(in, name, namelen);
    return 0;
}

// The fd sets are Winsock's counted arrays, so the first argument is not needed. They are
// flattened into one pollfd list, waited on with poll, then rewritten to hold just the ready
// sockets; on a timeout they come back empty and the result is 0.
int select(int, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, const timeval *timeout)
{
    if (!started()) return SOCKET_ERROR;
    fd_set *sets[3] = {readfds, writefds, exceptfds};
    const short want[3] = {POLLIN, POLLOUT, POLLPRI};
    std::vector<::pollfd> polls;
    for (int k = 0; k < 3; k++) {
        if (!sets[k]) continue;
        for (u_int i = 0; i < sets[k]->fd_count; i++) {
            int fd = fdOf(sets[k]->fd_array[i]);
            if (fd < 0) return SOCKET_ERROR;
            polls.push_back(::pollfd{fd, want[k], 0});
        }
    }
    if (polls.empty()) return fail(WSAEINVAL);  // as Winsock: nothing to wait for

    using Clock = std::chrono::steady_clock;
    long long waitMs = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return fail(WSAEINVAL);
        // Rounds up, so a short wait does not become 0 and turn the caller's loop into a busy one:
        // 2 s and 1500 us give 2000 + 2499 / 1000 = 2002 ms.
        waitMs = (long long)timeout->tv_sec * 1000 + (timeout->tv_usec + 999) / 1000;
    }
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    for (;;) {
        int ms = waitMs < 0 ? -1 : int(waitMs > INT_MAX ? INT_MAX : waitMs);
        int n = ::poll(polls.data(), polls.size(), ms);
        if (n >= 0) break;
        if (errno != EINTR) return failErrno();
        if (waitMs >= 0) {
            // After a signal only what is left until end is waited for; restarting with the full
            // time could stretch the wait without bound.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            waitMs = left > 0 ? left : 0;
        }
    }

    int ready = 0;
    // at runs over polls in the order in which they were added, so both passes must skip null sets
    // and walk k and i alike.
    size_t at = 0;
    for (int k = 0; k < 3; k++) {
        if (!sets[k]) continue;
        fd_set result;
        FD_ZERO(&result);
        for (u_int i = 0; i < sets[k]->fd_count; i++, at++) {
            short r = polls[at].revents;
            if (r & POLLNVAL) return fail(WSAENOTSOCK);
            // A failed non-blocking connect sets POLLERR, so it shows up in exceptfds and not in
            // writefds; one that succeeded is writable.
            bool hit;
            if (k == 0) hit = r & (POLLIN | POLLHUP | POLLERR);  // data, an end or an error to read
            else if (k == 1) hit = (r & POLLOUT) && !(r & POLLERR);
            else hit = r & (POLLPRI | POLLERR);  // also a connect that failed
            if (hit) FD_SET(sets[k]->fd_array[i], &result);
        }
        *sets[k] = result;
        // A socket ready in two sets counts twice.
        ready += int(result.fd_count);
    }
    return ready;
}

int send(SOCKET s, const char *buf, int len, int flags)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    int posixFlags;
    if (sendFlags(flags, &posixFlags) != 0) return SOCKET_ERROR;
    ssize_t n;
    do n = ::send(fd, buf, size_t(len), posixFlags);
    while (n < 0 && errno == EINTR);
    if (n < 0) return failErrno();
    // May be less than len, above all on a non-blocking socket; the caller must send the rest.
    return int(n);
}

int recv(SOCKET s, char *buf, int len, int flags)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    if (flags & ~MSG_PEEK) return fail(WSAEOPNOTSUPP);
    ssize_t n;
    do n = ::recv(fd, buf, size_t(len), (flags & MSG_PEEK) ? px::msgPeek : 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return failErrno();
    // 0 from a stream socket with len above 0 means the peer has closed its side.
    return int(n);
}

int ioctlsocket(SOCKET s, long cmd, u_long *argp)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    if (cmd != FIONBIO) return fail(WSAEINVAL);
    if (!argp) return fail(WSAEFAULT);
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return failErrno();
    fl = *argp ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, fl) != 0) return failErrno();
    return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    if (level != SOL_SOCKET) return fail(WSAEINVAL);
    if (!optval) return fail(WSAEFAULT);
    int r;
    if (optname == SO_REUSEADDR) {
        if (optlen < int(sizeof(int))) return fail(WSAEFAULT);
        int on;
        // optval is a char pointer that may not be aligned for an int, so it is copied and not
        // cast.
        std::memcpy(&on, optval, sizeof on);
        on = on != 0;
        r = ::setsockopt(fd, px::solSocket, px::soReuseAddr, &on, sizeof on);
    } else if (optname == SO_LINGER) {
        if (optlen < int(sizeof(linger))) return fail(WSAEFAULT);
        // linger here is Winsock's struct and ::linger the C library's, so the fields are
        // converted one by one.
        linger l;
        std::memcpy(&l, optval, sizeof l);
        ::linger pl{l.l_onoff ? 1 : 0, int(l.l_linger)};
        r = ::setsockopt(fd, px::solSocket, px::soLinger, &pl, sizeof pl);
    } else return fail(WSAENOPROTOOPT);
    return r == 0 ? 0 : failErrno();
}

int getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen)
{
    if (!started()) return SOCKET_ERROR;
    int fd = fdOf(s);
    if (fd < 0) return SOCKET_ERROR;
    if (level != SOL_SOCKET) return fail(WSAEINVAL);
    if (!optval || !optlen || *optlen < int(sizeof(int))) return fail(WSAEFAULT);
    int value = 0;
    socklen_t len = sizeof value;
    if (optname == SO_ERROR) {
        if (::getsockopt(fd, px::solSocket, px::soError, &value, &len) != 0) return failErrno();
        // 0 must stay 0, for wsaFromErrno would turn it into WSAEINVAL. Reading SO_ERROR also
        // clears the socket's pending error, so the caller gets it once.
        if (value) value = wsaFromErrno(value);
    } else if (optname == SO_TYPE) {
        if (::getsockopt(fd, px::solSocket, px::soType, &value, &len) != 0) return failErrno();
        value = value == px::sockStream ? SOCK_STREAM : value == px::sockDgram ? SOCK_DGRAM : value;
    } else return fail(WSAENOPROTOOPT);
    std::memcpy(optval, &value, sizeof value);
    *optlen = int(sizeof value);
    return 0;
}

int gethostname(char *name, int namelen)
{
    if (!started()) return SOCKET_ERROR;
    if (!name || namelen <= 0) return fail(WSAEFAULT);
    if (::gethostname(name, size_t(namelen)) != 0) return fail(WSAEFAULT);
    // gethostname may cut a long name without an error and without a terminator; a missing zero
    // byte is the sign of it.
    if (!std::memchr(name, 0, size_t(namelen))) return fail(WSAEFAULT);  // cut: too small
    return 0;
}

hostent *gethostbyname(const char *name)
{
    // The result points into these per-thread objects: the caller must not free it, and the next
    // call on the same thread overwrites it.
    thread_local std::string hostName;
    thread_local std::vector<in_addr> addresses;
    thread_local std::vector<char *> addressList;
    thread_local char *noAliases[1] = {nullptr};
    thread_local hostent entry;
    if (!started()) return nullptr;
    if (!name) {
        fail(WSAEFAULT);
        return nullptr;
    }
    ::addrinfo hints{};
    hints.ai_family = px::afInet;
    // Without a socket type getaddrinfo lists each address once for every type it supports.
    hints.ai_socktype = px::sockStream;
    ::addrinfo *found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
        fail(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    addresses.clear();
    for (::addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family != px::afInet) continue;
        in_addr ad{reinterpret_cast<::sockaddr_in *>(a->ai_addr)->sin_addr.s_addr};
        bool seen = false;
        for (const in_addr &b : addresses) seen = seen || b.s_addr == ad.s_addr;
        if (!seen) addresses.push_back(ad);
    }
    ::freeaddrinfo(found);
    if (addresses.empty()) {
        fail(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    hostName = name;
    addressList.clear();
    // Pointers into addresses are taken only now that it is complete, since push_back may move its
    // elements. The null pointer added next ends the list for the caller.
    for (in_addr &a : addresses) addressList.push_back(reinterpret_cast<char *>(&a));
    addressList.push_back(nullptr);
    entry.h_name = hostName.data();
    entry.h_aliases = noAliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = addressList.data();
    return &entry;
}

u_long inet_addr(const char *cp)
{
    if (!cp) return INADDR_NONE;
    return u_long(::inet_addr(cp));
}

char *inet_ntoa(in_addr in)
{
    // One buffer per thread: a second call overwrites the first text, so two calls within one
    // printf show the same address.
    thread_local char text[INET_ADDRSTRLEN];
    ::in_addr a{};
    a.s_addr = in.s_addr;
    if (!::inet_ntop(px::afInet, &a, text, sizeof text)) return nullptr;
    return text;
}

// The :: picks the C library's function; without it each of these would call itself. On a
// little-endian machine port 80, 0x0050, becomes 0x5000.
u_short htons(u_short hostshort) { return ::htons(hostshort); }
u_short ntohs(u_short netshort) { return ::ntohs(netshort); }
u_long htonl(u_long hostlong) { return ::htonl(hostlong); }
u_long ntohl(u_long netlong) { return ::ntohl(netlong); }

}  // namespace winsock
