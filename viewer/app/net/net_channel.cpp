// The net channel classes (see net_channel.h). Everything runs on the GUI thread, from window
// timers; the busy flag, set by a message handler, keeps a poll that fires inside the
// handler's own message loop from taking the next message.
#include "viewer/app/net/net_channel.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "viewer/app/net/hvn_net.h"

namespace {

constexpr int NET_LINE_MAX = 2046;       // longest block-file line read at once
constexpr int NET_SMALL_MESSAGE = 2046;  // fits the buffer on the stack with its line feed
constexpr const char *NET_HVN_SELF = "127.0.0.1";

// Runs one poll per timer tick: the timer is killed first and poll() arms it again when there is
// more to do, so a slow poll can't be re-entered by its own repeating timer. The timer id equals
// the receiver's mode, which is how the receiver is found.
void netPollTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    NetReceiver *r = id == UINT_PTR(NET_MODE_FILE) ? NetReceiver::fileReceiver : NetReceiver::socketReceiver;
    if (!r) {
        KillTimer(hwnd, id);  // its object is gone
        return;
    }
    r->killTimer();
    r->timerArmed = 0;
    if (r->timerHook) r->timerHook(r);
    // killTimer() leaves the polling flag alone, so it still tells here whether polling was
    // stopped by restart() or stop().
    if (r->polling) r->poll();
}

void netAcceptTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    NetChannel *c = NetChannel::acceptOwner;
    if (!c) {
        KillTimer(hwnd, id);
        return;
    }
    KillTimer(c->acceptWindow, c->acceptTimer);
    c->acceptTimer = 0;
    // With no server, or with a connection already held, accepting ends here without a new timer;
    // closeConnection() starts it again.
    if (c->serverSocket == -1 || c->socket != -1) return;
    int accepted = -1;
    // Zero seconds, so the GUI thread doesn't wait. Any result but 1, errors included, leads to
    // another try after NET_ACCEPT_MS.
    if (hvnNetSelect(c->serverSocket, 0, 1, &accepted) == 1) {
        c->socket = accepted;
        if (c->acceptHandler) c->acceptHandler(c);
        return;
    }
    c->startAcceptTimer(c->acceptWindow, NET_ACCEPT_MS);
}

bool netIsBlank(const char *s)
{
    for (; *s; s++)
        if (!std::strchr(" \t\r\n\f\v", *s)) return false;
    return true;
}

}  // namespace

// Timer callbacks receive no object pointer, so they find their object through these. Each holds
// one object, and the newest one constructed for that role replaces the earlier.
NetChannel *NetChannel::acceptOwner = nullptr;
NetReceiver *NetReceiver::fileReceiver = nullptr;
NetReceiver *NetReceiver::socketReceiver = nullptr;

// ---- NetChannel ---------------------------------------------------------------------------

NetChannel::NetChannel(int fileMode, const char *name, NetAcceptHandler acceptHandler)
    : acceptHandler(acceptHandler)
{
    setName(name);
    if (fileMode == 0) acceptOwner = this;
}

NetChannel::~NetChannel()
{
    // The order matters: closeConnection() may arm the accept timer while the server socket is
    // open, so the timer is killed only after both sockets are closed.
    closeConnection();
    closeServer();
    if (acceptTimer) KillTimer(acceptWindow, acceptTimer);
    if (acceptOwner == this) acceptOwner = nullptr;
}

// Registers the keywords even when a server is already running, then returns the existing socket.
// With port 0 the member port receives the port actually bound. Accepting begins only once
// startAcceptTimer() is called.
int NetChannel::startServer(int port, const char *address, const char *const *keywords, const int *argCounts,
                            const char *errorKeyword)
{
    if (keywords && argCounts) hvnNetRegisterKeywords(keywords, argCounts);
    hvnNetSetErrorKeyword(errorKeyword);
    if (serverSocket == -1 && socket == -1) {
        std::string bound = address ? address : NET_HVN_SELF;
        int p = port;
        serverSocket = hvnNetStartServer(bound, p, 2);
        if (serverSocket != -1) this->port = p;
    }
    return serverSocket;
}

void NetChannel::startAcceptTimer(HWND window, UINT ms)
{
    if (serverSocket == -1) return;
    acceptWindow = window;
    acceptTimer = SetTimer(window, NET_ACCEPT_TIMER, ms, netAcceptTimerProc);
}

// Drops the peer but keeps the library's keyword table, so the server can accept the next peer. On
// a client serverSocket is -1 and no accept timer starts.
void NetChannel::closeConnection()
{
    if (socket == -1) return;
    hvnNetCloseSocket(socket);
    socket = -1;
    startAcceptTimer(acceptWindow, NET_ACCEPT_MS);
}

// Unlike closeConnection(), this also resets the library's buffers and keyword table, so keywords
// must be registered again before the next connection.
void NetChannel::closeClient()
{
    if (socket == -1) return;
    hvnNetCloseClient(socket);
    socket = -1;
}

void NetChannel::closeServer()
{
    if (serverSocket == -1) return;
    hvnNetCloseServer(serverSocket);
    serverSocket = -1;
}

int NetChannel::openLog(const char *path) { return hvnNetOpenLog(path); }

void NetChannel::setName(const char *text)
{
    name.assign(text ? text : "");
    if (name.size() > NET_NAME_MAX) name.resize(NET_NAME_MAX);
    // Block numbers belong to one file, so a new name starts them over.
    lastBlock = 0;
}

void NetChannel::getName(std::string *out) const
{
    if (out) *out = name;
}

int NetChannel::getSocket() const { return socket; }

// ---- NetReceiver --------------------------------------------------------------------------

NetReceiver::NetReceiver(int fileMode, const char *name, NetMessageHandler messageHandler,
                         NetAcceptHandler acceptHandler, NetReceiverHandler disconnectHandler)
    : NetChannel(fileMode, name, acceptHandler), messageHandler(messageHandler),
      mode(fileMode ? NET_MODE_FILE : NET_MODE_SOCKET), disconnectHandler(disconnectHandler)
{
    if (mode == NET_MODE_FILE) fileReceiver = this;
    else socketReceiver = this;
}

NetReceiver::~NetReceiver()
{
    // No timer may find this object once it is gone.
    if (timerArmed) KillTimer(pollWindow, pollingTimer);
    if (blockFile) std::fclose(blockFile);
    if (fileReceiver == this) fileReceiver = nullptr;
    if (socketReceiver == this) socketReceiver = nullptr;
}

void NetReceiver::callTimerHook()
{
    if (timerHook) timerHook(this);
}

void NetReceiver::armTimer(HWND window, UINT ms)
{
    polling = 1;
    pollWindow = window;
    pollingTimer = SetTimer(window, UINT_PTR(mode), ms, netPollTimerProc);
    timerArmed = 1;
    callTimerHook();
}

// The hook runs even when no timer was armed.
void NetReceiver::killTimer()
{
    if (timerArmed) {
        KillTimer(pollWindow, pollingTimer);
        timerArmed = 0;
    }
    callTimerHook();
}

// Uses the window of the last armTimer(), so that must have run before a nonzero ms is given. Zero
// just stops polling.
void NetReceiver::restart(UINT ms)
{
    polling = 0;
    killTimer();
    if (ms != 0) armTimer(pollWindow, ms);
}

void NetReceiver::stop()
{
    restart(0);
    if (blockFile) std::fclose(blockFile);
    blockFile = nullptr;
    lastBlock = 0;
    // killTimer() already ran the hook, but the file was still open then; this call lets it see
    // hasNoFile() as true.
    callTimerHook();
}

void NetReceiver::poll()
{
    if (mode == NET_MODE_SOCKET) pollSocket();
    else pollFile();
}

void NetReceiver::pollSocket()
{
    if (socket != -1 && !busy) {
        const char *message = nullptr;
        int result = hvnNetGetMessage(socket, &message);
        if (takeResult(result, message)) return;
    }
    // Arms again even without a socket, so a connection accepted later is picked up.
    armTimer(pollWindow, NET_POLL_MS);
}

// Returns true when it has armed the timer itself. A result of 1 is just the terminating zero, an
// empty message, and is ignored like 0. After -2 the caller arms the timer on this object, so the
// disconnect handler must not delete it.
bool NetReceiver::takeResult(int result, const char *message)
{
    if (result > 1 && message) {
        // The handler gets the text with a line feed in place of the terminating zero (or
        // after the last byte), so that every line of it is ended.
        char small[NET_SMALL_MESSAGE + 2];
        std::unique_ptr<char[]> large;
        char *copy = small;
        if (result > NET_SMALL_MESSAGE) {
            large.reset(new (std::nothrow) char[size_t(result) + 2]);
            if (!large) {
                char line[128];
                std::snprintf(
                    line, sizeof line,
                    "\nNetReceiver::pollSocket : No memory for a message of %d bytes, it is dropped", result);
                hvnNetLog(line, 0);
                armTimer(pollWindow, 0);
                return true;
            }
            copy = large.get();
        }
        // The library's text lasts only until its next call, which the handler may cause, hence
        // the copy. For "AB" the result is 3: index 2 becomes the line feed and index 3 the zero.
        // A 2046-byte message without a zero fills the small buffer to its last index, 2047.
        std::memcpy(copy, message, size_t(result));
        if (copy[result - 1] == '\0') {
            copy[result - 1] = '\n';
            copy[result] = '\0';
        } else {
            copy[result] = '\n';
            copy[result + 1] = '\0';
        }
        // Armed before the handler runs, so a stop() or restart() made there holds. The zero delay
        // drains waiting messages without the NET_POLL_MS pause.
        armTimer(pollWindow, 0);
        if (messageHandler) messageHandler(copy);
        return true;
    }
    if (result == -2) {
        closeConnection();
        if (disconnectHandler) disconnectHandler(this);
    }
    return false;
}

// Delivers at most one block per poll; the file stays open in between, so its position carries
// over.
void NetReceiver::pollFile()
{
    if (!blockFile) {
        blockFile = std::fopen(name.c_str(), "r+b");
        if (!blockFile) {
            stop();
            return;
        }
    }
    char line[NET_LINE_MAX + 2];
    bool inBlock = false;
    int number = 0;
    char endLine[32] = "";
    std::string text;
    for (;;) {
        long at = std::ftell(blockFile);
        if (!std::fgets(line, NET_LINE_MAX + 1, blockFile)) break;
        // Cuts comments inside blocks too. The line feed may go with them, which strcspn copes
        // with by stopping at the zero.
        if (char *hash = std::strchr(line, '#')) *hash = '\0';
        size_t n = std::strcspn(line, "\r\n");
        line[n] = '\0';
        // Five characters is the shortest usable start, as in "BOC 7", and keeps line + 4 inside
        // the text.
        bool begins = n >= 5 && strncasecmp(line, "BOC", 3) == 0;
        if (inBlock) {
            bool ends = strncasecmp(line, endLine, std::strlen(endLine)) == 0;
            if (ends || begins) {
                // The next block's first line stays in the file for the next poll.
                if (begins) std::fseek(blockFile, at, SEEK_SET);
                lastBlock = number;
                armTimer(pollWindow, NET_POLL_MS);
                // A block with only blank lines is delivered as an empty string.
                if (messageHandler) messageHandler(text.c_str());
                return;
            }
            if (!netIsBlank(line)) {
                text += line;
                text += '\n';
            }
            continue;
        }
        if (!begins) continue;
        int k = std::atoi(line + 4);
        // After block 3, another "BOC 3" or "BOC 2" is passed over with its body. A start without
        // a number reads as 0 and is skipped too.
        if (k <= lastBlock) continue;
        inBlock = true;
        number = k;
        std::snprintf(endLine, sizeof endLine, "EOC %d", k);
    }
    // At end of file a block not yet ended is discarded. stop() also resets lastBlock, so a later
    // restart() delivers the file from its beginning.
    std::fclose(blockFile);
    blockFile = nullptr;
    stop();
}

void NetReceiver::send(const char *text, int length)
{
    // The result is dropped; a lost link shows up in pollSocket() as -2.
    if (socket != -1) hvnNetSend(socket, text, length);
}

void NetReceiver::connectToServer(HWND window, const char *host, int port, const char *const *keywords,
                                  const int *argCounts, const char *errorKeyword)
{
    if (keywords && argCounts) hvnNetRegisterKeywords(keywords, argCounts);
    if (errorKeyword) hvnNetSetErrorKeyword(errorKeyword);
    if (socket != -1) return;
    socket = hvnNetConnectToServer(host, port, 1);
    // Armed even when the connect failed, without a disconnect call, so callers check getSocket().
    // The connect itself can hold the GUI thread for up to a second.
    armTimer(window, NET_POLL_MS);
}

// While set, polls go on but take no message, so whoever sets it must clear it.
void NetReceiver::setBusy(int flag) { busy = BYTE(flag != 0); }
bool NetReceiver::isPolling() const { return polling != 0; }
bool NetReceiver::isTimerArmed() const { return timerArmed != 0; }
bool NetReceiver::hasNoFile() const { return blockFile == nullptr; }
void NetReceiver::setTimerHook(NetReceiverHandler hook) { timerHook = hook; }

// ---- NetBlockWriter -----------------------------------------------------------------------

NetBlockWriter::NetBlockWriter(const char *path) : NetChannel(0, path, nullptr)
{
    // Creates the file or empties an existing one, as writeBlock() only appends.
    if (FILE *f = std::fopen(name.c_str(), "wb")) std::fclose(f);
}

NetBlockWriter::~NetBlockWriter() = default;

// Appends an empty block, for number 4 "BOC 4" and "EOC 4" on two lines. Here lastBlock is the
// number to write next, and it advances only on success.
int NetBlockWriter::writeBlock()
{
    FILE *f = std::fopen(name.c_str(), "ab");
    if (!f) return 0;
    char block[64];
    int n = std::snprintf(block, sizeof block, "BOC %d%sEOC %d%s", lastBlock, "\n", lastBlock, "\n");
    int ok = std::fwrite(block, 1, size_t(n), f) == size_t(n);
    // Buffered bytes may reach the disk only at closing, so a failed close counts as a failed
    // write.
    if (std::fclose(f) != 0) ok = 0;
    if (ok) lastBlock++;
    return ok;
}
