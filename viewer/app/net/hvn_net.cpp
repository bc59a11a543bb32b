// hvnNet: the socket message library (see hvn_net.h). It owns the receive buffer, the send
// queue, the parsed message records, the keyword table and the log, for one connection.
//
// Receiving: each read is appended to the buffer and only lines ended by a line feed are
// parsed; the unfinished last line waits for the next read, and bytes already searched are
// not searched again, so a long line costs its length once. A message that still waits for
// argument lines is kept aside (pending) until they come, or until the next keyword line
// closes it with the lines it has. Complete messages become records, delivered one per
// call, and a close by the peer is reported only after the last of them.
#include "viewer/app/net/hvn_net.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/net/sockets.h"
#include "platform/sys/files.h"

namespace {

constexpr int HVN_NET_CHUNK = 65535;  // bytes asked of one recv
constexpr int HVN_NET_RECORD_STEP = 64;
constexpr int HVN_NET_MAX_STRAY = 255;       // what of a stray line an error reply quotes
constexpr int HVN_NET_MAX_ERROR_TEXT = 512;  // longest text an error reply takes
constexpr int HVN_NET_MAX_ERROR_KEYWORD = 255;
constexpr int HVN_NET_LINGER_SECONDS = 3;
constexpr const char *HVN_NET_PEER_TAG = "TAV";

// One parsed message.
struct HvnNetRecord {
    std::string text;  // keyword line and argument lines joined by the delimiter
    int length = 0;    // bytes of text including the terminating zero
    int socket = -1;
    int delivered = 0;
    int argCount = 0;
    int keywordIndex = -1;
};

struct HvnNetKeyword {
    std::string name;
    int count = 0;
};

std::string gRecvBuf;    // unparsed bytes: the unfinished last line
size_t gScanned = 0;     // bytes of gRecvBuf known to hold no delimiter
std::string gSendQueue;  // bytes not yet sent
std::vector<char> gChunk;
std::vector<HvnNetRecord> gRecords;
int gRecordCount = 0;
int gFirstUndelivered = 0;  // records before it are all delivered
size_t gUndeliveredBytes = 0;
HvnNetRecord gPending;  // the message waiting for argument lines
bool gHavePending = false;
HvnNetKeyword gKeywords[HVN_NET_MAX_KEYWORDS];
int gKeywordCount = 0;
char gDelimiter = '\n';
std::string gErrorKeyword = "hvnNetError";
bool gErrorReplies = false;
FILE *gLog = nullptr;
bool gReady = false;

// The connection the buffers serve, and what became of it.
int gConnSocket = -1;
bool gPeerClosed = false;   // closed by the peer or lost: reported after the last message
bool gLinkDropped = false;  // dropped by us at a bound: closed without waiting to send

void hvnNetLogf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void hvnNetLogf(const char *format, ...)
{
    if (!gLog) return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(gLog, format, ap);
    va_end(ap);
    std::fflush(gLog);
}

const char *hvnNetErrorText(int number)
{
    struct Text {
        int number;
        const char *text;
    };
    static const Text TEXTS[] = {
        {WSAEINTR, "WSAEINTR"},
        {WSAEBADF, "WSAEBADF"},
        {WSAEACCES, "WSAEACCES"},
        {WSAEFAULT, "WSAEFAULT"},
        {WSAEINVAL, "WSAEINVAL"},
        {WSAEMFILE, "WSAEMFILE"},
        {WSAEWOULDBLOCK, "WSAEWOULDBLOCK"},
        {WSAEALREADY, "WSAEALREADY"},
        {WSAENOTSOCK, "WSAENOTSOCK"},
        {WSAEMSGSIZE, "WSAEMSGSIZE"},
        {WSAENOPROTOOPT, "WSAENOPROTOOPT"},
        {WSAEOPNOTSUPP, "WSAEOPNOTSUPP"},
        {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT"},
        {WSAEADDRINUSE, "WSAEADDRINUSE"},
        {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
        {WSAENETDOWN, "WSAENETDOWN"},
        {WSAENETUNREACH, "WSAENETUNREACH"},
        {WSAENETRESET, "WSAENETRESET"},
        {WSAECONNABORTED, "WSAECONNABORTED"},
        {WSAECONNRESET, "WSAECONNRESET"},
        {WSAENOBUFS, "WSAENOBUFS"},
        {WSAEISCONN, "WSAEISCONN"},
        {WSAENOTCONN, "WSAENOTCONN"},
        {WSAESHUTDOWN, "WSAESHUTDOWN"},
        {WSAETIMEDOUT, "WSAETIMEDOUT"},
        {WSAECONNREFUSED, "WSAECONNREFUSED"},
        {WSAEHOSTUNREACH, "WSAEHOSTUNREACH"},
        {WSANOTINITIALISED, "WSANOTINITIALISED"},
    };
    for (const Text &t : TEXTS)
        if (t.number == number) return t.text;
    return "Unknown error";
}

// Forgets everything of the current connection: unparsed bytes, the pending message, the
// queue, the records and the close flags.
void hvnNetForgetConnection()
{
    gRecvBuf.clear();
    gScanned = 0;
    gSendQueue.clear();
    gHavePending = false;
    gPending.text.clear();
    for (int i = 0; i < gRecordCount; i++) gRecords[size_t(i)].delivered = 1;
    gRecordCount = gFirstUndelivered = 0;
    gUndeliveredBytes = 0;
    gPeerClosed = false;
    gLinkDropped = false;
    gConnSocket = -1;
}

void hvnNetInit()
{
    if (gReady) return;
    if (gRecords.empty()) gRecords.resize(HVN_NET_RECORD_STEP);
    gDelimiter = '\n';
    gReady = true;
}

// Reserves the buffers of a new connection; false when they cannot be had.
bool hvnNetAllocBuffers()
{
    try {
        gRecvBuf.reserve(HVN_NET_CHUNK);
        gSendQueue.reserve(HVN_NET_CHUNK);
        gChunk.resize(HVN_NET_CHUNK);
    } catch (const std::bad_alloc &) {
        hvnNetResetBuffers();
        return false;
    }
    return true;
}

void hvnNetSetLinger(winsock::SOCKET s, int seconds)
{
    winsock::linger l{1, winsock::u_short(seconds)};
    winsock::setsockopt(s, winsock::SOL_SOCKET, winsock::SO_LINGER, reinterpret_cast<const char *>(&l),
                        sizeof l);
}

bool hvnNetReady(int socket, int seconds, bool write)
{
    winsock::fd_set set;
    FD_ZERO(&set);
    FD_SET(winsock::SOCKET(socket), &set);
    winsock::timeval tv{seconds, 0};
    int r = winsock::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv);
    return r > 0;
}

int hvnNetFindKeyword(const char *line, size_t n)
{
    if (n > size_t(HVN_NET_MAX_KEYWORD_LEN)) return -1;
    for (int i = 0; i < gKeywordCount; i++) {
        const std::string &k = gKeywords[i].name;
        if (k.size() == n && strncasecmp(k.c_str(), line, n) == 0) return i;
    }
    return -1;
}

// Stores the message in the next record; when every record has been delivered, the records
// start again at the first, whose block is reused.
bool AddToRecvArray(HvnNetRecord &message)
{
    if (gFirstUndelivered >= gRecordCount) gRecordCount = gFirstUndelivered = 0;
    try {
        if (size_t(gRecordCount) == gRecords.size()) gRecords.resize(gRecords.size() + HVN_NET_RECORD_STEP);
    } catch (const std::bad_alloc &) {
        hvnNetLogf("\nAddToRecvArray:: No Enough Memory to realloc");
        return false;
    }
    HvnNetRecord &r = gRecords[size_t(gRecordCount++)];
    r.text.swap(message.text);
    r.length = int(r.text.size()) + 1;
    r.socket = message.socket;
    r.delivered = 0;
    r.argCount = message.argCount;
    r.keywordIndex = message.keywordIndex;
    gUndeliveredBytes += size_t(r.length);
    return true;
}

void hvnNetClosePending()
{
    if (!gHavePending) return;
    gHavePending = false;
    AddToRecvArray(gPending);
    gPending.text.clear();
}

void hvnNetDropLink(const char *what)
{
    hvnNetLogf("\nhvnNet : %s longer than %d bytes, the link is closed", what, HVN_NET_MAX_MESSAGE);
    gLinkDropped = true;
    gPeerClosed = true;
}

// One line (without its delimiter) of the connection's input.
void hvnNetTakeLine(int socket, const char *line, size_t n)
{
    int k = hvnNetFindKeyword(line, n);
    if (k >= 0) {
        // A keyword line never counts as an argument line: an earlier message still missing
        // argument lines goes out with those it has.
        hvnNetClosePending();
        gPending.text.assign(line, n);
        gPending.socket = socket;
        gPending.argCount = 0;
        gPending.keywordIndex = k;
        gHavePending = true;
        if (gKeywords[k].count <= 0) hvnNetClosePending();
        return;
    }
    unsigned char first = (unsigned char)line[0];
    if (!(std::isalnum(first) || std::ispunct(first) || std::isblank(first))) return;
    if (gHavePending) {
        if (gPending.text.size() + 1 + n > size_t(HVN_NET_MAX_MESSAGE)) {
            hvnNetDropLink("A message");
            return;
        }
        gPending.text.push_back(gDelimiter);
        gPending.text.append(line, n);
        gPending.argCount++;
        if (gPending.argCount >= gKeywords[gPending.keywordIndex].count) hvnNetClosePending();
        return;
    }
    // A stray line: no message expects it.
    if (n > size_t(HVN_NET_MAX_MESSAGE)) {
        hvnNetDropLink("A line");
        return;
    }
    std::string quoted(line, n < size_t(HVN_NET_MAX_STRAY) ? n : size_t(HVN_NET_MAX_STRAY));
    hvnNetSendError(socket, 0, quoted.c_str());
}

// Parses the complete lines of the buffer and keeps the unfinished last one.
void hvnNetRecv(int socket)
{
    const char *buf = gRecvBuf.data();
    size_t end = gRecvBuf.size(), start = 0, scan = gScanned;
    while (scan < end && !gLinkDropped) {
        const char *d = static_cast<const char *>(std::memchr(buf + scan, gDelimiter, end - scan));
        if (!d) break;
        size_t at = size_t(d - buf);
        if (at > start) {  // runs of delimiters give no empty lines
            try {
                hvnNetTakeLine(socket, buf + start, at - start);
            } catch (const std::bad_alloc &) {
                hvnNetLogf("\nAddToRecvArray:: No Enough Memory to malloc");
            }
        }
        start = scan = at + 1;
    }
    if (start > 0) gRecvBuf.erase(0, start);
    gScanned = gRecvBuf.size();
    if (gRecvBuf.size() > size_t(HVN_NET_MAX_MESSAGE)) hvnNetDropLink("A line");
}

// The first undelivered record of the socket, marked delivered; 0 when there is none.
int hvnNetTakeMessage(int socket, const char **message)
{
    for (int i = gFirstUndelivered; i < gRecordCount; i++) {
        HvnNetRecord &r = gRecords[size_t(i)];
        if (r.delivered || r.socket != socket) continue;
        r.delivered = 1;
        gUndeliveredBytes -= size_t(r.length);
        while (gFirstUndelivered < gRecordCount && gRecords[size_t(gFirstUndelivered)].delivered)
            gFirstUndelivered++;
        *message = r.text.c_str();
        return r.length;
    }
    gRecordCount = gFirstUndelivered = 0;
    return 0;
}

bool hvnNetIsPending(int socket)
{
    for (int i = gFirstUndelivered; i < gRecordCount; i++)
        if (!gRecords[size_t(i)].delivered && gRecords[size_t(i)].socket == socket) return true;
    return false;
}

// A new connection on the socket: the buffers are its own from now on.
void hvnNetAdopt(int socket)
{
    hvnNetForgetConnection();
    gConnSocket = socket;
}

// Sends from the queue while the socket takes bytes without waiting; what it does not take
// stays queued. Returns the bytes sent.
int hvnNetFlush(int socket, bool *logged)
{
    int sent = 0;
    while (size_t(sent) < gSendQueue.size() && hvnNetReady(socket, 0, true)) {
        int n = winsock::send(winsock::SOCKET(socket), gSendQueue.data() + sent,
                              int(gSendQueue.size()) - sent, winsock::MSG_NOSIGNAL | winsock::MSG_DONTWAIT);
        if (n == winsock::SOCKET_ERROR) {
            int c = hvnNetCheckError("send", winsock::WSAGetLastError());
            if (c == 1) continue;
            if (c == -2 && socket == gConnSocket) gPeerClosed = true;
            break;
        }
        if (gLog && n > 0) {
            if (!*logged) hvnNetLogf("\n%s --> ", HVN_NET_PEER_TAG);
            *logged = true;
            hvnNetLog(gSendQueue.data() + sent, n);
        }
        sent += n;
    }
    gSendQueue.erase(0, size_t(sent));
    return sent;
}

// A new socket in non-blocking mode (the library is prepared first); INVALID_SOCKET, with the
// failure logged, when none can be had.
winsock::SOCKET hvnNetNewSocket(bool stream, const char *failure)
{
    winsock::SOCKET s =
        winsock::socket(winsock::AF_INET, stream ? winsock::SOCK_STREAM : winsock::SOCK_DGRAM, 0);
    hvnNetInit();
    if (s == winsock::INVALID_SOCKET) {
        hvnNetLogf("%s", failure);
        return s;
    }
    winsock::u_long on = 1;
    winsock::ioctlsocket(s, winsock::FIONBIO, &on);
    return s;
}

winsock::sockaddr_in hvnNetAddress(winsock::u_long address, int port)
{
    winsock::sockaddr_in a{};
    a.sin_family = winsock::AF_INET;
    a.sin_port = winsock::htons(winsock::u_short(port));
    a.sin_addr.s_addr = address;
    return a;
}

// Waits at most a second for a non-blocking connect: 0 when it is made, else its error.
int hvnNetAwaitConnect(winsock::SOCKET s)
{
    winsock::fd_set writable, failed;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    winsock::timeval tv{1, 0};
    if (winsock::select(0, nullptr, &writable, &failed, &tv) == winsock::SOCKET_ERROR)
        return winsock::WSAGetLastError();
    if (FD_ISSET(s, &writable)) return 0;
    if (!FD_ISSET(s, &failed)) return WSAETIMEDOUT;
    int error = 0, len = sizeof error;
    if (winsock::getsockopt(s, winsock::SOL_SOCKET, winsock::SO_ERROR, reinterpret_cast<char *>(&error),
                            &len) == winsock::SOCKET_ERROR ||
        error == 0)
        return WSAECONNREFUSED;
    return error;
}

}  // namespace

int hvnNetStartServer(std::string &address, int &port, int kind)
{
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) return -1;
    winsock::SOCKET s =
        hvnNetNewSocket(kind == 1 || kind == 2, "\nhvnNetStartServer : Fatal Error: Could Not Create Socket");
    if (s == winsock::INVALID_SOCKET) return -1;
    int reuse = 1;
    winsock::setsockopt(s, winsock::SOL_SOCKET, winsock::SO_REUSEADDR, reinterpret_cast<const char *>(&reuse),
                        sizeof reuse);

    // Only the loopback address is served, whatever was asked for.
    address = "127.0.0.1";
    winsock::sockaddr_in at = hvnNetAddress(winsock::htonl(winsock::INADDR_LOOPBACK), port);
    if (winsock::bind(s, reinterpret_cast<winsock::sockaddr *>(&at), sizeof at) == winsock::SOCKET_ERROR) {
        hvnNetCheckError("bind", winsock::WSAGetLastError());
        winsock::closesocket(s);
        return -1;
    }
    int len = sizeof at;
    if (winsock::getsockname(s, reinterpret_cast<winsock::sockaddr *>(&at), &len) == winsock::SOCKET_ERROR) {
        hvnNetLogf("\nhvnNetStartServer : Error in getsockname()");
        winsock::closesocket(s);
        return -1;
    }
    port = winsock::ntohs(at.sin_port);
    if (winsock::listen(s, 1) == winsock::SOCKET_ERROR) {
        hvnNetCheckError("listen", winsock::WSAGetLastError());
        winsock::closesocket(s);
        return -1;
    }
    if (!hvnNetAllocBuffers()) {
        winsock::closesocket(s);
        return -1;
    }
    return int(s);
}

int hvnNetConnectToServer(const char *address, int port, int stream)
{
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        std::printf(" Error Initializing Socket");
        return -1;
    }
    if (!address) {
        hvnNetLogf("\nhvnNetConnectToServer : IP Address passed seems to be NULL");
        return -1;
    }
    winsock::SOCKET s =
        hvnNetNewSocket(stream != 0, "\nhvnNetConnectToServer :Fatal Error: Could Not Create Socket");
    if (s == winsock::INVALID_SOCKET) return -1;

    // Connect without blocking and wait at most a second: a silent address must not hold the
    // viewer for the system's time-out.
    winsock::sockaddr_in to = hvnNetAddress(winsock::inet_addr(address), port);
    int error = 0;
    if (winsock::connect(s, reinterpret_cast<winsock::sockaddr *>(&to), sizeof to) == winsock::SOCKET_ERROR) {
        error = winsock::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) error = hvnNetAwaitConnect(s);
    }
    if (error) {
        hvnNetLogf("\nhvnNetConnectToServer : Error Connecting to server : IP - %s Port - %d ", address,
                   port);
        hvnNetCheckError("connect", error);
        winsock::closesocket(s);
        return -1;
    }
    winsock::u_long blocking = 0;
    winsock::ioctlsocket(s, winsock::FIONBIO, &blocking);
    if (!hvnNetAllocBuffers()) {
        winsock::closesocket(s);
        return -1;
    }
    hvnNetAdopt(int(s));
    return int(s);
}

int hvnNetSelect(int socket, int seconds, int mode, int *accepted)
{
    if (mode == 0 && hvnNetIsPending(socket)) return 1;
    winsock::fd_set set;
    FD_ZERO(&set);
    FD_SET(winsock::SOCKET(socket), &set);
    winsock::timeval tv{seconds, 0};
    int r = winsock::select(0, mode == 2 ? nullptr : &set, mode == 2 ? &set : nullptr, nullptr, &tv);
    if (r == winsock::SOCKET_ERROR) return hvnNetCheckError("select", winsock::WSAGetLastError());
    if (r == 0) return 0;
    if (mode != 1) return 1;

    winsock::sockaddr_in peer{};
    int len = sizeof peer;
    winsock::SOCKET a =
        winsock::accept(winsock::SOCKET(socket), reinterpret_cast<winsock::sockaddr *>(&peer), &len);
    if (a == winsock::INVALID_SOCKET || !accepted) {
        if (a != winsock::INVALID_SOCKET) winsock::closesocket(a);
        return -1;
    }
    if ((winsock::ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
        hvnNetLogf("\nhvnNetSelect : Connection from %s refused: not a loopback address",
                   winsock::inet_ntoa(peer.sin_addr));
        winsock::closesocket(a);
        return 0;
    }
    hvnNetAdopt(int(a));
    *accepted = int(a);
    return 1;
}

int hvnNetSend(int socket, const char *text, int length)
{
    if (!text) {
        hvnNetLogf("\nhvnNetSend : Object passed to send seems to  be NULL  ");
        return -1;
    }
    if (length <= 0) length = int(std::strlen(text));
    if (socket == gConnSocket && gLinkDropped) return -2;

    bool logged = false;
    int sent = 0;
    if (gSendQueue.size() + size_t(length) > size_t(HVN_NET_MAX_QUEUE)) {
        sent = hvnNetFlush(socket, &logged);
        if (gSendQueue.size() + size_t(length) > size_t(HVN_NET_MAX_QUEUE)) {
            hvnNetLogf("\nhvnNetSend : More than %d bytes wait to be sent, the link is closed",
                       HVN_NET_MAX_QUEUE);
            gSendQueue.clear();
            if (socket == gConnSocket) {
                gLinkDropped = true;
                gPeerClosed = true;
            }
            return -2;
        }
    }
    try {
        gSendQueue.append(text, size_t(length));
    } catch (const std::bad_alloc &) {
        if (gSendQueue.empty()) return sent > 0 ? sent : -2;
    }
    return sent + hvnNetFlush(socket, &logged);
}

int hvnNetGetMessage(int socket, const char **message)
{
    *message = nullptr;
    if (socket < 0) return -2;
    if (socket != gConnSocket) hvnNetAdopt(socket);  // a socket the library did not make
    if (!gSendQueue.empty()) hvnNetSend(socket, "", 0);
    int r = hvnNetTakeMessage(socket, message);
    if (r > 0) return r;
    if (gPeerClosed) return -2;
    if (!hvnNetReady(socket, 0, false)) return 0;

    int error = 0;
    bool logged = false;
    if (gChunk.size() < size_t(HVN_NET_CHUNK)) gChunk.resize(HVN_NET_CHUNK);
    // Read while the socket has bytes, but stop once a bound's worth of messages waits to be
    // delivered: the rest stays in the socket until they are taken.
    while (gUndeliveredBytes < size_t(HVN_NET_MAX_MESSAGE) && !gPeerClosed) {
        int n = winsock::recv(winsock::SOCKET(socket), gChunk.data(), HVN_NET_CHUNK, 0);
        if (n == winsock::SOCKET_ERROR) {
            int c = hvnNetCheckError("recv", winsock::WSAGetLastError());
            if (c == -2) gPeerClosed = true;
            else if (c != 1) error = c;
            break;
        }
        if (n == 0) {
            gPeerClosed = true;
            break;
        }
        if (gLog && (unsigned char)gChunk[0] < 0x80) {
            if (!logged) hvnNetLogf("\n%s <-- ", HVN_NET_PEER_TAG);
            logged = true;
            hvnNetLog(gChunk.data(), n);
        }
        try {
            gRecvBuf.append(gChunk.data(), size_t(n));
        } catch (const std::bad_alloc &) {
            hvnNetLogf("\nhvnNetGetMessage : No Enough Memory to read");
            break;
        }
        hvnNetRecv(socket);
        if (!hvnNetReady(socket, 0, false)) break;
    }
    r = hvnNetTakeMessage(socket, message);
    if (r > 0) return r;
    if (gPeerClosed) return -2;
    return error;
}

int hvnNetRegisterKeywords(const char *const *names, const int *counts)
{
    if (!names || !counts) return 0;
    int n = 0;
    while (names[n]) {
        if (n == HVN_NET_MAX_KEYWORDS) {
            hvnNetLogf("\nhvnNetRegisterKeywords : More than %d keywords", HVN_NET_MAX_KEYWORDS);
            return 0;
        }
        if (std::strlen(names[n]) > size_t(HVN_NET_MAX_KEYWORD_LEN)) {
            hvnNetLogf("\nhvnNetRegisterKeywords : Keyword longer than %d characters",
                       HVN_NET_MAX_KEYWORD_LEN);
            return 0;
        }
        n++;
    }
    for (int i = 0; i < n; i++) {
        gKeywords[i].name = names[i];
        if (counts[i] != 0) gKeywords[i].count = counts[i];
    }
    gKeywordCount = n;
    return 1;
}

void hvnNetSetErrorKeyword(const char *name)
{
    if (!name) return;
    gErrorKeyword.assign(name, std::min(std::strlen(name), size_t(HVN_NET_MAX_ERROR_KEYWORD)));
    gErrorReplies = true;
}

int hvnNetSendError(int socket, int type, const char *text)
{
    static const char *const WHAT[] = {"Invalid Keyword", "Invalid No Of Arguments", "Syntax Error"};
    if (!gErrorReplies || !text || !text[0] || std::strlen(text) > size_t(HVN_NET_MAX_ERROR_TEXT) ||
        std::strcmp(text, "\n") == 0 || type < 0 || type > 2)
        return 0;
    char reply[1024];
    std::snprintf(reply, sizeof reply, "\n%s\n%s\n%s\n", gErrorKeyword.c_str(), WHAT[type], text);
    return hvnNetSend(socket, reply, 0);
}

void hvnNetCloseSocket(int socket)
{
    if (socket < 0) return;
    int type = 0, len = sizeof type;
    winsock::SOCKET s = winsock::SOCKET(socket);
    if (winsock::getsockopt(s, winsock::SOL_SOCKET, winsock::SO_TYPE, reinterpret_cast<char *>(&type),
                            &len) == winsock::SOCKET_ERROR ||
        type != winsock::SOCK_STREAM)
        return;
    // A link dropped at a bound has a peer that does not read: waiting would only hold us.
    bool dropped = socket == gConnSocket && gLinkDropped;
    hvnNetSetLinger(s, dropped ? 0 : HVN_NET_LINGER_SECONDS);
    winsock::closesocket(s);
    if (socket == gConnSocket) hvnNetForgetConnection();
}

void hvnNetCloseClient(int socket)
{
    hvnNetCloseSocket(socket);
    hvnNetResetBuffers();
}

int hvnNetCloseServer(int socket)
{
    hvnNetResetBuffers();
    if (socket >= 0) winsock::closesocket(winsock::SOCKET(socket));
    winsock::WSACleanup();
    return 1;
}

void hvnNetResetBuffers()
{
    if (gLog) std::fclose(gLog);
    gLog = nullptr;
    hvnNetForgetConnection();
    std::string().swap(gRecvBuf);
    std::string().swap(gSendQueue);
    std::string().swap(gPending.text);
    std::vector<char>().swap(gChunk);
    std::vector<HvnNetRecord>().swap(gRecords);
    for (HvnNetKeyword &k : gKeywords) k = HvnNetKeyword();
    gKeywordCount = 0;
    gErrorReplies = false;
    gReady = false;
}

int hvnNetGetMyIP(std::string *out)
{
    if (!out) return -1;
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) return -1;
    int result = -1;
    char host[257];
    if (winsock::gethostname(host, 256) == 0) {
        host[256] = '\0';
        hvnNetLogf("\nhvnNetGetMyIP : Server Hostname is %s ", host);
        winsock::hostent *h = winsock::gethostbyname(host);
        if (h && h->h_addr_list[0]) {
            winsock::in_addr a;
            std::memcpy(&a, h->h_addr_list[0], sizeof a);
            if (const char *text = winsock::inet_ntoa(a)) {
                *out = text;
                result = 1;
            }
        }
    }
    winsock::WSACleanup();
    return result;
}

int hvnNetOpenLog(const char *path)
{
    if (gLog) std::fclose(gLog);
    gLog = nullptr;
    std::string name = path && path[0] ? path : "./hvnlog" + std::to_string(getpid());
    gLog = sysCreateNoFollow(name.c_str(), "w");
    return gLog ? 1 : -1;
}

void hvnNetLog(const char *data, int length)
{
    if (!gLog || !data) return;
    size_t n = length > 0 ? size_t(length) : std::strlen(data);
    std::fwrite(data, 1, n, gLog);
    std::fflush(gLog);
}

int hvnNetCheckError(const char *operation, int number)
{
    struct Classes {
        const char *operation;
        int tryAgain;
        int lost[11];
    };
    static const Classes CLASSES[] = {
        {"send",
         WSAEWOULDBLOCK,
         {WSAECONNABORTED, WSAECONNRESET, WSAETIMEDOUT, WSAENETRESET, WSAENOTCONN, WSAEHOSTUNREACH,
          WSAENETDOWN}},
        {"recv",
         WSAEWOULDBLOCK,
         {WSAECONNABORTED, WSAECONNRESET, WSAETIMEDOUT, WSAENETRESET, WSAENOTCONN, WSAENETDOWN, WSAEBADF,
          WSAEINTR, WSAEINVAL, WSAENOTSOCK, WSAEOPNOTSUPP}},
        {"connect", 0, {WSAENETDOWN, WSAEADDRNOTAVAIL, WSAEAFNOSUPPORT, WSAECONNREFUSED}},
        {"select", 0, {WSAENETDOWN}},
        {"listen", 0, {WSAENETDOWN, WSAEADDRINUSE, WSAEINVAL}},
        {"bind", 0, {WSAENETDOWN, WSAEADDRINUSE, WSAEADDRNOTAVAIL}},
    };
    hvnNetLogf("\nSocket Error:: %s :: %s :: Error Code :: %d", operation ? operation : "",
               hvnNetErrorText(number), number);
    if (!operation) return -1;
    for (const Classes &c : CLASSES) {
        if (std::strcmp(c.operation, operation) != 0) continue;
        if (c.tryAgain && number == c.tryAgain) return 1;
        for (int lost : c.lost)
            if (lost && lost == number) return -2;
        return -1;
    }
    return -1;
}
