// The net-label link: the viewer as a TCP client of a net-label server (-client:<host>,<port>).
// The server's messages (LABELS, EDIT_LABELS, ACK, EXIT_VELTO, ZOOM_LABELS, SELECTION_MODE)
// edit the label set of net_labels.h; picks and edits go back as EDIT_LABELS, LABEL_COMMAND
// and SELECT_LABELS. Fields within a line are separated by commas, lines end with a line feed.
#pragma once

class NetReceiver;

// The viewer's keywords (ended by a null entry) and their counts of argument lines.
extern const char *const gNetKeywords[];
extern const int gNetArgCounts[];
// The link's channel, made when the program starts and never deleted.
extern NetReceiver *gNetLink;

// Command 266: with a debug level, the socket library's log "veltonet.log" in the program
// directory; the keywords registered; then, when gNetHost is a dotted IPv4 address and
// gNetPort lies within 1 to 65535, the connection and the 300 ms polling.
void netConnectClient();
// At exit: the connection closed, the library's buffers and log freed.
void netDisconnect();
// One complete message: its keyword line and argument lines, each ended by a line feed.
void netHandleMessage(const char *text);
// i < 0: sends `what` as it stands. Otherwise an EDIT_LABELS message of label i with the
// operation "REMOVE", "MODIFY" or "ADD" (any case); nothing for another word or a missing label.
void netSendLabelEdit(int i, const char *what);
// The flag that ACK sets.
int netIsAcknowledged();
void netClearAck();
// Whether the text is an IPv4 address in dotted form (four numbers 0 to 255).
bool netIsDottedIPv4(const char *text);
