// The Winsock-shaped sockets over loopback: start-up rules, Winsock's error numbers for the
// failures a caller classifies, non-blocking connects seen through select's write and except
// sets, sends that neither wait nor raise SIGPIPE, accept inheriting non-blocking mode,
// descriptor 0 as a valid socket, and the address helpers.
#include "platform/net/sockets.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

// Inside the namespace, its names win over the C library's select, fd_set and timeval.
namespace winsock {
namespace {

// Each TEST_F runs between one successful WSAStartup and its WSACleanup, and the sockets are
// closed first, while the start-up is still in force. The SocketsStart test does without this
// fixture because it must begin with no start-up at all.
class Sockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    }
    void TearDown() override
    {
        for (SOCKET s : opened) closesocket(s);
        WSACleanup();
    }
    // Hands its argument back, so it can wrap the call that creates the socket. A socket the test
    // closes itself stays out of the list: TearDown would otherwise close the same number again,
    // and by then it may belong to another descriptor.
    SOCKET track(SOCKET s)
    {
        if (s != INVALID_SOCKET) opened.push_back(s);
        return s;
    }
    std::vector<SOCKET> opened;
};

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

// A listening socket on 127.0.0.1 and an ephemeral port.
SOCKET listenOn(int *port, int backlog = 4)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, backlog) != 0)
        return INVALID_SOCKET;
    // The bind asked for port 0, so the port the system chose is known only by reading the address
    // back.
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

// A port on which nothing listens (it was bound a moment ago and released).
int closedPort()
{
    int port = 0;
    SOCKET s = listenOn(&port);
    closesocket(s);
    return port;
}

// True only if select reports the socket ready. A timeout and a failed select both give false, so
// a caller that must tell them apart checks WSAGetLastError. With ms 0 it polls without waiting.
bool waitFor(SOCKET s, bool write, int ms)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Whole seconds, then the rest in microseconds: 1500 ms becomes {1, 500000}.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores the first argument, so 0 has to work here, where POSIX would want the
    // highest descriptor plus one.
    return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv) == 1;
}

TEST(SocketsStart, EveryCallNeedsAStartupInForce)
{
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);

    WSADATA data;
    // A refused start-up must not count. The two that follow bring the count to 2, the first
    // cleanup leaves 1, so a socket can still be made, and the second leaves 0, so the last socket
    // call fails.
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(WSACleanup(), 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);  // one start-up is still in force
    EXPECT_NE(s, INVALID_SOCKET);
    closesocket(s);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
}

TEST_F(Sockets, FailuresGiveWinsockNumbers)
{
    // A blocking connect to a port nobody listens on.
    SOCKET c = track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to = loopback(closedPort());
    EXPECT_EQ(connect(c, reinterpret_cast<sockaddr *>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);

    // A second bind to a port in use.
    int port = 0;
    track(listenOn(&port));
    SOCKET b = track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in same = loopback(port);
    EXPECT_EQ(bind(b, reinterpret_cast<sockaddr *>(&same), sizeof same), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);

    // Nothing to read on a non-blocking socket.
    SOCKET d = track(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(d, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(d, FIONBIO, &on), 0);
    char buf[8];
    EXPECT_EQ(recv(d, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Unknown options and families.
    int one = 1;
    EXPECT_EQ(setsockopt(d, SOL_SOCKET, 0x7777, reinterpret_cast<const char *>(&one), sizeof one),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(socket(23, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);

    // A closed socket.
    SOCKET gone = socket(AF_INET, SOCK_STREAM, 0);
    closesocket(gone);
    EXPECT_EQ(send(gone, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEBADF);
    // The false result alone could be a timeout; the error number shows that select rejected the
    // descriptor. It differs from the one send gives for the same closed socket.
    EXPECT_FALSE(waitFor(gone, false, 0));
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(Sockets, NonBlockingConnectShowsItsOutcomeInSelect)
{
    struct Case {
        bool listening;
        bool connected;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case &k : cases) {
        int port = 0;
        if (k.listening) track(listenOn(&port));
        else port = closedPort();
        SOCKET c = track(socket(AF_INET, SOCK_STREAM, 0));
        u_long on = 1;
        ASSERT_EQ(ioctlsocket(c, FIONBIO, &on), 0);
        sockaddr_in to = loopback(port);
        if (connect(c, reinterpret_cast<sockaddr *>(&to), sizeof to) == SOCKET_ERROR) {
            int e = WSAGetLastError();
            // Loopback may refuse at once instead of reporting a connect in progress. That is
            // accepted only for the closed port, and the case ends there, as select has no outcome
            // left to show.
            EXPECT_TRUE(e == WSAEWOULDBLOCK || (!k.connected && e == WSAECONNREFUSED)) << e;
            if (e != WSAEWOULDBLOCK) continue;
        }
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_SET(c, &writable);
        FD_ZERO(&failed);
        FD_SET(c, &failed);
        timeval tv{2, 0};
        // The count must be exactly 1: success shows only in the write set and refusal only in the
        // except set. A plain POSIX select would mark a refused connect as writable.
        ASSERT_EQ(select(0, nullptr, &writable, &failed, &tv), 1);
        EXPECT_EQ(FD_ISSET(c, &writable), k.connected ? 1 : 0);
        EXPECT_EQ(FD_ISSET(c, &failed), k.connected ? 0 : 1);
        // Starts at -1 so that a call that stored nothing can't pass for the 0 expected on
        // success.
        int error = -1, len = sizeof error;
        ASSERT_EQ(getsockopt(c, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &len), 0);
        EXPECT_EQ(error, k.connected ? 0 : WSAECONNREFUSED);
    }
}

TEST_F(Sockets, AcceptedSocketKeepsTheListenersMode)
{
    int port = 0;
    SOCKET l = track(listenOn(&port));
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(l, FIONBIO, &on), 0);
    SOCKET c = track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to = loopback(port);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    // The listener doesn't block, so accept could fail if called before the connection is queued.
    ASSERT_TRUE(waitFor(l, false, 2000));
    sockaddr_in peer{};
    int len = sizeof peer;
    SOCKET a = track(accept(l, reinterpret_cast<sockaddr *>(&peer), &len));
    ASSERT_NE(a, INVALID_SOCKET);
    EXPECT_EQ(len, int(sizeof peer));
    EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
    char buf[4];
    EXPECT_EQ(recv(a, buf, sizeof buf, 0), SOCKET_ERROR);  // would wait on a blocking socket
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(send(c, "ping", 4, 0), 4);
    ASSERT_TRUE(waitFor(a, false, 2000));
    EXPECT_EQ(recv(a, buf, sizeof buf, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    int type = 0, tlen = sizeof type;
    ASSERT_EQ(getsockopt(a, SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&type), &tlen), 0);
    EXPECT_EQ(type, SOCK_STREAM);
}

TEST_F(Sockets, SendsNeitherWaitNorRaiseSigpipe)
{
    struct sigaction dfl {
    }, old{};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end this test program

    int port = 0;
    SOCKET l = track(listenOn(&port));
    SOCKET c = track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to = loopback(port);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    // Left untracked because the test closes it by hand below.
    SOCKET a = accept(l, nullptr, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);

    // The peer never reads: MSG_DONTWAIT sends stop at a full socket instead of waiting.
    std::string block(65536, 'x');
    int error = 0;
    // The bound of 4096 blocks of 65536 bytes, 256 MiB, ends the loop even if the socket never
    // fills; error then stays 0 and the check fails.
    for (int i = 0; i < 4096 && !error; i++)
        if (send(c, block.data(), int(block.size()), MSG_DONTWAIT | MSG_NOSIGNAL) == SOCKET_ERROR)
            error = WSAGetLastError();
    EXPECT_EQ(error, WSAEWOULDBLOCK);
    EXPECT_FALSE(waitFor(c, true, 0));

    // The peer is gone: sends fail as a reset connection, and the program lives on.
    closesocket(a);
    // Without this reset the loop below would not run, since error still holds WSAEWOULDBLOCK.
    error = 0;
    // The first sends may succeed before the reset is noticed, hence the retries. No MSG_NOSIGNAL
    // is passed, so send itself has to keep SIGPIPE away.
    for (int i = 0; i < 100 && !error; i++)
        if (send(c, "y", 1, 0) == SOCKET_ERROR) error = WSAGetLastError();
    EXPECT_EQ(error, WSAECONNRESET);
    sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(Sockets, DescriptorZeroIsASocketLikeAnyOther)
{
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    // POSIX hands out the lowest free descriptor, which is 0 after the close above.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    int ok = 0;
    if (s == 0) {
        sockaddr_in a = loopback(0);
        ok = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(s, 1) == 0;
        int len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = loopback(port);
    bool connected = connect(c, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    bool readable = waitFor(s, false, 2000);
    // Standard input is put back before anything is checked. Neither socket is tracked, or
    // TearDown would close the restored descriptor 0.
    closesocket(c);
    closesocket(s);
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(s, SOCKET(0));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(readable);
}

TEST_F(Sockets, AddressHelpers)
{
    EXPECT_EQ(ntohl(inet_addr("127.0.0.1")), INADDR_LOOPBACK);
    EXPECT_EQ(ntohl(inet_addr("10.1.2.3")), 0x0a010203u);
    EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
    // Byte by byte, c0 a8 0a 01 is 192 168 10 1.
    in_addr a{htonl(0xc0a80a01)};
    EXPECT_STREQ(inet_ntoa(a), "192.168.10.1");
    EXPECT_EQ(ntohs(htons(0x1234)), 0x1234);

    char name[256];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    char posixName[256];
    ASSERT_EQ(::gethostname(posixName, sizeof posixName), 0);
    EXPECT_STREQ(name, posixName);
    // Room for the terminator only, so the host name can't fit.
    char tiny[1];
    EXPECT_EQ(gethostname(tiny, sizeof tiny), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    hostent *h = gethostbyname("localhost");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_addrtype, AF_INET);
    EXPECT_EQ(h->h_length, 4);
    bool loop = false;
    // The list ends with a null pointer and its entries are raw addresses in network order. One
    // loopback match is enough, as a name may have several.
    for (char **p = h->h_addr_list; *p; p++) {
        in_addr x;
        std::memcpy(&x, *p, sizeof x);
        loop = loop || ntohl(x.s_addr) == INADDR_LOOPBACK;
    }
    EXPECT_TRUE(loop);
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

}  // namespace
}  // namespace winsock
