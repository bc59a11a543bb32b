// hvnNet: text messages over one TCP connection. A message is a line holding a registered
// keyword followed by as many argument lines as the keyword is registered with; lines end
// with a line feed. Sending goes through a queue that never waits for the peer; receiving
// goes through a buffer that is split into messages, delivered one per call.
//
// The library keeps one global state (buffers, keyword table, log), so it serves one
// connection at a time. Sockets are descriptors: -1 is the only "none". Its server side
// listens on the loopback address only and refuses a peer that is not a loopback address.
#pragma once

#include <string>

// A message (its lines joined by line feeds) or a single line longer than this closes the
// link, and so do more bytes than this waiting to be sent (a peer that never reads).
constexpr int HVN_NET_MAX_MESSAGE = 1 << 20;
constexpr int HVN_NET_MAX_QUEUE = 1 << 20;
// The keyword table's limits.
constexpr int HVN_NET_MAX_KEYWORDS = 128;
constexpr int HVN_NET_MAX_KEYWORD_LEN = 63;

// Listening socket on 127.0.0.1 (whatever the address or kind says) and the given port (0:
// any), non-blocking, backlog 1; address and port receive what was bound. Kinds 1 and 2 are
// TCP, others datagram. -1 on failure.
int hvnNetStartServer(std::string &address, int &port, int kind);
// Connected socket to the dotted IPv4 address and port (stream flag nonzero: TCP), or -1.
// The connect waits at most 1 second; the socket is then in blocking mode.
int hvnNetConnectToServer(const char *address, int port, int stream);
// Mode 0 readable (an undelivered message counts), 1 a connection to accept (stored in
// *accepted), 2 writable; waits up to the given seconds. 1 ready, 0 not ready, else the
// classification of the select error.
int hvnNetSelect(int socket, int seconds, int mode, int *accepted = nullptr);
// Queues the text (length 0 or less: its length) and sends what the socket takes now.
// Bytes sent by this call; -1 without a text; -2 when the queue cannot take the text (and
// holds nothing), or when the queue bound closed the link.
int hvnNetSend(int socket, const char *text, int length);
// The next message of the socket: its length including the terminating zero, *message the
// text (owned by the library, valid until the next call). 0 no message yet; -2 socket below
// 0, or the peer closed or the link was lost (after every complete message was delivered);
// -1 another error.
int hvnNetGetMessage(int socket, const char **message);
// Names up to a null entry, with their counts of argument lines (a count of 0 keeps the
// slot's earlier count). 1, or 0 (table unchanged) for more than HVN_NET_MAX_KEYWORDS names
// or a name longer than HVN_NET_MAX_KEYWORD_LEN.
int hvnNetRegisterKeywords(const char *const *names, const int *counts);
// With a name: error replies are sent with it as their first line.
void hvnNetSetErrorKeyword(const char *name);
// Error reply of type 0 (invalid keyword), 1 (argument count) or 2 (syntax) for the text;
// 0 when replies are off or the text is unusable, else as hvnNetSend.
int hvnNetSendError(int socket, int type, const char *text);
// Closes a stream socket with a 3-second linger (other sockets are left alone).
void hvnNetCloseSocket(int socket);
// hvnNetCloseSocket and hvnNetResetBuffers.
void hvnNetCloseClient(int socket);
// hvnNetResetBuffers, closes the socket and ends the use of sockets. Returns 1.
int hvnNetCloseServer(int socket);
// Closes the log and frees the buffers, records and keyword table.
void hvnNetResetBuffers();
// The first IPv4 address of the host's name in dotted form: 1, or -1.
int hvnNetGetMyIP(std::string *out);
// Creates the log (null or empty path: "./hvnlog<pid>") without following a link. 1, or -1
// (nothing is then logged).
int hvnNetOpenLog(const char *path);
// Writes to the log when one is open (length 0 or less: a text), flushed at once.
void hvnNetLog(const char *data, int length);
// Logs the socket error and classifies it for the operation: 1 try again, -2 connection
// lost, -1 other.
int hvnNetCheckError(const char *operation, int number);
