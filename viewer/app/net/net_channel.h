// The net channel classes: they tie the socket message library (hvn_net.h) to window timers
// on the GUI thread. NetChannel holds the sockets and an optional listening side (loopback
// only, as the library's server side is); NetReceiver polls for messages on a one-shot
// timer, from a socket or from a block file, and hands each complete message to a handler;
// NetBlockWriter writes the block file a file-mode NetReceiver reads.
//
// Sockets are descriptors: -1 is the only "none". Timers on the object's window: id 1 polls
// the file-mode receiver, id 2 the socket-mode receiver, id 3 is the accept timer; each
// procedure kills its timer first and sets it again when needed.
#pragma once

#include <cstdio>
#include <string>

#include "platform/win/window.h"

class NetChannel;
class NetReceiver;

typedef void (*NetAcceptHandler)(NetChannel *channel);
typedef void (*NetMessageHandler)(const char *text);
typedef void (*NetReceiverHandler)(NetReceiver *receiver);

constexpr int NET_MODE_FILE = 1;  // also the id of its polling timer
constexpr int NET_MODE_SOCKET = 2;
constexpr UINT_PTR NET_ACCEPT_TIMER = 3;
constexpr UINT NET_POLL_MS = 300;
constexpr UINT NET_ACCEPT_MS = 1000;
constexpr size_t NET_NAME_MAX = 255;

class NetChannel {
public:
    // File mode 0 makes the object the accept owner (the one the accept timer serves).
    NetChannel(int fileMode, const char *name, NetAcceptHandler acceptHandler);
    virtual ~NetChannel();
    NetChannel(const NetChannel &) = delete;
    NetChannel &operator=(const NetChannel &) = delete;

    // Registers the keywords (with their counts) and the error keyword; unless listening or
    // connected, opens a listening TCP socket on 127.0.0.1 and the port (0: any) and keeps
    // the port bound. Returns the listening socket, or -1.
    int startServer(int port, const char *address, const char *const *keywords, const int *argCounts,
                    const char *errorKeyword);
    // With a listening socket: polls it for a connection every ms on the window's timer 3.
    void startAcceptTimer(HWND window, UINT ms);
    // Closes the connection and starts the accept timer with 1,000 ms.
    void closeConnection();
    // Closes the connection and frees the library's buffers and log.
    void closeClient();
    void closeServer();
    int openLog(const char *path);
    void setName(const char *name);
    void getName(std::string *out) const;
    int getSocket() const;

    std::string name;  // at most NET_NAME_MAX characters
    int lastBlock = 0;
    int serverSocket = -1;
    int port = 0;
    int socket = -1;
    HWND acceptWindow;
    UINT_PTR acceptTimer = 0;
    NetAcceptHandler acceptHandler = nullptr;

    static NetChannel *acceptOwner;
};

class NetReceiver : public NetChannel {
public:
    // fileMode nonzero: file mode, reading the block file named; else socket mode.
    NetReceiver(int fileMode, const char *name, NetMessageHandler messageHandler,
                NetAcceptHandler acceptHandler, NetReceiverHandler disconnectHandler);
    ~NetReceiver() override;

    void armTimer(HWND window, UINT ms);
    void killTimer();
    void restart(UINT ms);
    void stop();
    void poll();
    void pollSocket();
    // What one socket poll does with the library's result (a message of length above 1, or
    // -2 for a closed link); true when the next poll is armed already.
    bool takeResult(int result, const char *message);
    void send(const char *text, int length);
    // Registers the keywords and error keyword when given; unless connected, connects (as a
    // TCP client, waiting at most a second) and starts polling every 300 ms, whether the
    // connection was made or not.
    void connectToServer(HWND window, const char *host, int port, const char *const *keywords,
                         const int *argCounts, const char *errorKeyword);
    void setBusy(int flag);
    bool isPolling() const;
    bool isTimerArmed() const;
    bool hasNoFile() const;
    void setTimerHook(NetReceiverHandler hook);

    HWND pollWindow;
    FILE *blockFile = nullptr;
    BYTE polling = 0;
    BYTE timerArmed = 0;
    NetMessageHandler messageHandler = nullptr;
    NetReceiverHandler timerHook = nullptr;
    int mode;
    BYTE busy = 0;
    UINT_PTR pollingTimer = 0;
    NetReceiverHandler disconnectHandler = nullptr;

    // The last receiver constructed in each mode: the polling timer finds its object here.
    static NetReceiver *fileReceiver;
    static NetReceiver *socketReceiver;

private:
    void pollFile();
    void callTimerHook();
};

class NetBlockWriter : public NetChannel {
public:
    // Creates the file empty.
    explicit NetBlockWriter(const char *path);
    ~NetBlockWriter() override;

    // Appends an empty block numbered by the counter (lastBlock): 1 and the counter raised
    // when every byte was written, else 0.
    int writeBlock();
};
