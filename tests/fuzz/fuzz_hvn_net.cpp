// Fuzz target of the message parsing of the socket library: the input after its first byte
// goes over a loopback connection in reads of the size that byte gives, every message is
// taken after each read, and the close at the end must be reported after the last one. Odd
// first bytes switch error replies on.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/net/sockets.h"
#include "viewer/app/net/hvn_net.h"

namespace {

const char *const KEYWORDS[] = {"LABELS",      "EDIT_LABELS",    "ACK", "EXIT_VELTO",
                                "ZOOM_LABELS", "SELECTION_MODE", "TWO", nullptr};
const int COUNTS[] = {1, 1, 0, 0, 1, 1, 2};

winsock::SOCKET gListener = winsock::INVALID_SOCKET;
winsock::sockaddr_in gAddress{};

// A connected pair: the peer's end and the library's end.
bool connectPair(winsock::SOCKET *peer, winsock::SOCKET *ours)
{
    if (gListener == winsock::INVALID_SOCKET) {
        winsock::WSADATA data;
        winsock::WSAStartup(MAKEWORD(1, 1), &data);
        gListener = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
        gAddress.sin_family = winsock::AF_INET;
        gAddress.sin_addr.s_addr = winsock::htonl(winsock::INADDR_LOOPBACK);
        int len = sizeof gAddress;
        if (winsock::bind(gListener, reinterpret_cast<winsock::sockaddr *>(&gAddress), len) != 0 ||
            winsock::listen(gListener, 4) != 0 ||
            winsock::getsockname(gListener, reinterpret_cast<winsock::sockaddr *>(&gAddress), &len) != 0)
            return false;
    }
    *peer = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    if (winsock::connect(*peer, reinterpret_cast<winsock::sockaddr *>(&gAddress), sizeof gAddress) != 0) {
        winsock::closesocket(*peer);
        return false;
    }
    *ours = winsock::accept(gListener, nullptr, nullptr);
    return *ours != winsock::INVALID_SOCKET;
}

void waitReadable(winsock::SOCKET s)
{
    winsock::fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    winsock::timeval tv{0, 100000};
    winsock::select(0, &set, nullptr, nullptr, &tv);
}

void takeAll(int sock)
{
    const char *m = nullptr;
    int r;
    while ((r = hvnNetGetMessage(sock, &m)) > 0)  // a zero byte may stand inside a line
        if (m[r - 1] != '\0' || std::strlen(m) + 1 > size_t(r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    winsock::SOCKET peer, ours;
    if (size < 1 || !connectPair(&peer, &ours)) return 0;
    hvnNetRegisterKeywords(KEYWORDS, COUNTS);
    if (data[0] & 1) hvnNetSetErrorKeyword("hvnNetError");
    size_t step = data[0] / 2 + 1;
    for (size_t at = 1; at < size; at += step) {
        int n = int(size - at < step ? size - at : step);
        if (winsock::send(peer, reinterpret_cast<const char *>(data + at), n, 0) != n) break;
        waitReadable(ours);
        takeAll(int(ours));
    }
    winsock::closesocket(peer);
    waitReadable(ours);
    takeAll(int(ours));
    const char *m = nullptr;
    if (hvnNetGetMessage(int(ours), &m) != -2) std::abort();
    hvnNetCloseClient(int(ours));
    return 0;
}
