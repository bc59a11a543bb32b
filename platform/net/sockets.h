// Winsock-shaped sockets over POSIX sockets: the calls, structures and numbers a Winsock 1.1
// program uses, with Winsock's values, so that such a program reads the same here.
//
// Everything lives in namespace winsock, because the C library already puts select, fd_set,
// timeval, u_long and gethostname into the global namespace of nearly every file. The
// FD_ZERO, FD_SET and FD_ISSET macros and FD_SETSIZE are Winsock's in a file that includes
// this header; the C library's socket headers are not to be used in the same file.
//
// Differences from the C library that callers rely on:
// - A SOCKET is the descriptor; INVALID_SOCKET is the only "none" (descriptor 0 is valid).
// - Errors are Winsock numbers (WSAE...), read with WSAGetLastError, which is the calling
//   thread's last error of the platform layer (GetLastError).
// - send never raises SIGPIPE; a send to a peer that closed fails with WSAECONNRESET.
// - select takes Winsock's fd_set (a count and an array of sockets, whatever their values)
//   and ignores its first argument; a connect that failed shows in the except set, not in
//   the write set, and an error on any socket of the sets ends the wait.
// - accept on a non-blocking listening socket gives a non-blocking socket.
#pragma once

#include <sys/select.h>  // first, so that its FD_ macros are defined once, before ours replace them

#include "platform/sys/wintypes.h"

// Names of the C library that would otherwise turn our declarations into its own.
#undef FD_SETSIZE
#undef FD_ZERO
#undef FD_SET
#undef FD_ISSET
#undef AF_INET
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef INADDR_ANY
#undef INADDR_NONE
#undef INADDR_LOOPBACK
#undef SOL_SOCKET
#undef SO_REUSEADDR
#undef SO_LINGER
#undef SO_ERROR
#undef SO_TYPE
#undef FIONBIO
#undef MSG_PEEK
#undef MSG_NOSIGNAL
#undef MSG_DONTWAIT
#undef h_addr
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

#define FD_SETSIZE 64

// Winsock's error numbers.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001

#ifndef MAKEWORD
#define MAKEWORD(a, b) ((WORD)(((BYTE)((a)&0xff)) | ((WORD)((BYTE)((b)&0xff))) << 8))
#endif

namespace winsock {

typedef UINT_PTR SOCKET;
typedef uint8_t u_char;
typedef uint16_t u_short;
typedef uint32_t u_int;
typedef uint32_t u_long;  // 32-bit, as Winsock's is

constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

constexpr u_long INADDR_ANY = 0x00000000;
constexpr u_long INADDR_LOOPBACK = 0x7f000001;
constexpr u_long INADDR_NONE = 0xffffffff;

constexpr int SOL_SOCKET = 0xffff;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;

constexpr long FIONBIO = (long)0x8004667eL;

constexpr int MSG_PEEK = 0x2;
// Not Winsock's: send never raises SIGPIPE here anyway; the flag lets a caller say so.
constexpr int MSG_NOSIGNAL = 0x4000;
// Not Winsock's: this one call does not wait, whatever the socket's mode.
constexpr int MSG_DONTWAIT = 0x40;

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char *lpVendorInfo;
};
typedef WSADATA *LPWSADATA;

struct in_addr {
    u_long s_addr;  // network byte order
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

struct linger {
    u_short l_onoff;
    u_short l_linger;  // seconds
};

struct timeval {
    LONG tv_sec;
    LONG tv_usec;
};

struct fd_set {
    u_int fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

struct hostent {
    char *h_name;
    char **h_aliases;
    short h_addrtype;
    short h_length;
    char **h_addr_list;
};
#define h_addr h_addr_list[0]

// Set helpers behind the FD_ macros.
inline void fdSetZero(fd_set *set) { set->fd_count = 0; }
inline void fdSetAdd(SOCKET s, fd_set *set)
{
    for (u_int i = 0; i < set->fd_count; i++)
        if (set->fd_array[i] == s) return;
    if (set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline int fdSetHas(SOCKET s, const fd_set *set)
{
    for (u_int i = 0; i < set->fd_count; i++)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

// Start and end of use: every other call fails with WSANOTINITIALISED while no WSAStartup is
// in force. Versions from 1.1 are accepted; the layer offers 1.1.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr *name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr *addr, int *addrlen);
// On a non-blocking socket, a connect that cannot complete at once fails with WSAEWOULDBLOCK;
// select then shows the socket in the write set when it connected, in the except set when not.
int connect(SOCKET s, const sockaddr *name, int namelen);
int getsockname(SOCKET s, sockaddr *name, int *namelen);
int select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, const timeval *timeout);
int send(SOCKET s, const char *buf, int len, int flags);
int recv(SOCKET s, char *buf, int len, int flags);
// FIONBIO only: *argp nonzero makes the socket non-blocking.
int ioctlsocket(SOCKET s, long cmd, u_long *argp);
// SOL_SOCKET with SO_REUSEADDR (an int) or SO_LINGER (a linger).
int setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen);
// SOL_SOCKET with SO_ERROR (the pending error as a Winsock number, then cleared) or SO_TYPE.
int getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen);

int gethostname(char *name, int namelen);
// IPv4 addresses only; the result is valid until the thread's next call.
hostent *gethostbyname(const char *name);
u_long inet_addr(const char *cp);
// The result is valid until the thread's next call.
char *inet_ntoa(in_addr in);

u_short htons(u_short hostshort);
u_short ntohs(u_short netshort);
u_long htonl(u_long hostlong);
u_long ntohl(u_long netlong);

}  // namespace winsock

#define FD_ZERO(set) winsock::fdSetZero(set)
#define FD_SET(s, set) winsock::fdSetAdd((s), (set))
#define FD_ISSET(s, set) winsock::fdSetHas((s), (set))
