// The net-label link: owns the channel gNetLink and the acknowledged flag, connects it as
// -client: asks, and turns each message of the server into changes of the label set. Every
// message is handled whole on the GUI thread, from the channel's timer, with the channel
// marked busy, so that a box shown meanwhile lets no other message in.
#include "viewer/app/net_link.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "common/app_services.h"
#include "common/helpers.h"
#include "platform/win/window.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/net/hvn_net.h"
#include "viewer/app/net/net_channel.h"
#include "viewer/app/net_labels.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_window.h"

const char *const gNetKeywords[] = {"LABELS",      "EDIT_LABELS",    "ACK",  "EXIT_VELTO",
                                    "ZOOM_LABELS", "SELECTION_MODE", nullptr};
const int gNetArgCounts[] = {1, 1, 0, 0, 1, 1};

namespace {

NetReceiver *netCreateLink() { return new NetReceiver(0, "", netHandleMessage, nullptr, nullptr); }

int gNetAcknowledged = 0;

// The fields of a message after its keyword line: separated by line feeds and commas, empty
// ones skipped.
class NetFields {
public:
    explicit NetFields(const std::string &text)
    {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\n' && text[i] != ',') continue;
            if (i > start) fields_.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    bool more() const { return next_ < fields_.size(); }
    size_t left() const { return fields_.size() - next_; }
    const char *take() { return fields_[next_++].c_str(); }

private:
    std::vector<std::string> fields_;
    size_t next_ = 0;
};

bool netIs(const char *field, const char *word) { return strcasecmp(field, word) == 0; }

// "NET" names a net; any other kind word a node.
int netKindOf(const char *field) { return netIs(field, "NET") ? NET_KIND_NET : NET_KIND_NODE; }

double netDbPerUnit() { return gDbPerUserUnit > 0 ? double(gDbPerUserUnit) : 1.0; }

// A label of the kind from the fields name, stackup, x, y; false when its point does not fit.
bool netTakeLabel(NetFields &f, int kind, NetLabel *out)
{
    const char *name = f.take();
    const int stackup = std::atoi(f.take());
    const double x = std::atof(f.take());
    const double y = std::atof(f.take());
    int32_t dx, dy;
    if (!netUserToDb(x, &dx) || !netUserToDb(y, &dy)) return false;
    *out = NetLabel{const_cast<char *>(netFormatLabelText(name, kind == NET_KIND_NET, stackup)),
                    kind,
                    stackup,
                    0,
                    dx,
                    dy};
    return true;
}

// LABELS: the whole set anew, records of kind, name, stackup, x, y.
void netOnLabels(NetFields &f)
{
    netInitLabels();
    const bool replacing = netLabelCount() > 0;
    netClearLabels();
    while (f.more()) {
        const char *kind = f.take();
        if (!netIs(kind, "NET") && !netIs(kind, "NODE")) continue;
        if (f.left() < 4) break;  // a record cut short by the end of the message
        NetLabel record;
        if (netTakeLabel(f, netKindOf(kind), &record)) netAddLabel(record);
    }
    // The labels of the set before are still in the picture: the view is drawn anew, which
    // draws the new set. Otherwise the new set is drawn over the picture as it is.
    if (replacing && gMainWnd) SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_REDRAW, 0);
    else netDrawLabelsImpl(HWND{}, HDC{});
    netCreateCoordLabel();
}

// EDIT_LABELS: REMOVE, MODIFY and ADD operations; the indices of one message all refer to the
// array as it was before it, so the removals wait for its end.
void netOnEditLabels(NetFields &f)
{
    while (f.more()) {
        const char *op = f.take();
        if (netIs(op, "REMOVE")) {
            if (f.left() < 2) break;
            const int index = std::atoi(f.take());
            netMarkLabel(netFindNthOfKind(index, netKindOf(f.take())), 1);
        } else if (netIs(op, "MODIFY")) {
            if (f.left() < 6) break;
            const int index = std::atoi(f.take());
            const int kind = netKindOf(f.take());
            NetLabel record;
            const int i = netFindNthOfKind(index, kind);
            if (netTakeLabel(f, kind, &record) && i >= 0) netReplaceLabel(i, record);
        } else if (netIs(op, "ADD")) {
            if (f.left() < 5) break;
            const int kind = netKindOf(f.take());
            NetLabel record;
            if (netTakeLabel(f, kind, &record) && netAddLabel(record) == 0) netDrawLabel(netLabelCount() - 1);
        }
    }
    netRemoveMarkedLabels();
}

void netOnSelectionMode(NetFields &f)
{
    while (f.more()) {
        const char *name = f.take();
        if (netIs(name, "NONE") || netIs(name, "COORDINATE") || netIs(name, "LABEL"))
            netSetSelectionMode(name);
    }
}

void netOnZoomLabels(NetFields &f)
{
    while (f.left() >= 2) {
        const int index = std::atoi(f.take());
        netZoomToLabel(netFindNthOfKind(index, netKindOf(f.take())));
    }
}

}  // namespace

NetReceiver *gNetLink = netCreateLink();

bool netIsDottedIPv4(const char *text)
{
    if (!text) return false;
    const char *p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        int digits = 0, value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 4) {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
    }
    return *p == '\0';
}

void netConnectClient()
{
    if (gDebugLevel) {
        char path[APP_PATH_MAX];
        pathJoin(path, gProgramDir ? gProgramDir : "", "veltonet.log");
        gNetLink->openLog(path);
    }
    hvnNetRegisterKeywords(gNetKeywords, gNetArgCounts);
    char line[160];
    if (!netIsDottedIPv4(gNetHost)) {
        std::snprintf(line, sizeof line, "\nnetConnectClient : Host is not a dotted IPv4 address : %s",
                      gNetHost);
        hvnNetLog(line, 0);
        return;
    }
    if (gNetPort < 1 || gNetPort > 65535) {
        std::snprintf(line, sizeof line, "\nnetConnectClient : Port is outside 1 to 65535 : %d", gNetPort);
        hvnNetLog(line, 0);
        return;
    }
    gNetLink->connectToServer(gMainWnd, gNetHost, gNetPort, nullptr, nullptr, nullptr);
}

void netDisconnect() { gNetLink->closeClient(); }

void netHandleMessage(const char *text)
{
    if (!text) return;
    gNetLink->setBusy(1);
    const std::string message(text);
    const size_t lf = message.find('\n');
    const std::string keyword = message.substr(0, lf);
    NetFields fields(lf == std::string::npos ? std::string() : message.substr(lf + 1));
    if (netIs(keyword.c_str(), "LABELS")) netOnLabels(fields);
    else if (netIs(keyword.c_str(), "EDIT_LABELS")) netOnEditLabels(fields);
    else if (netIs(keyword.c_str(), "ACK")) gNetAcknowledged = 1;
    else if (netIs(keyword.c_str(), "EXIT_VELTO")) {
        if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    } else if (netIs(keyword.c_str(), "ZOOM_LABELS")) netOnZoomLabels(fields);
    else if (netIs(keyword.c_str(), "SELECTION_MODE")) netOnSelectionMode(fields);
    gNetLink->setBusy(0);
}

void netSendLabelEdit(int i, const char *what)
{
    if (!what) return;
    if (i < 0) {
        gNetLink->send(what, 0);
        return;
    }
    const bool remove = netIs(what, "REMOVE"), modify = netIs(what, "MODIFY"), add = netIs(what, "ADD");
    NetLabel l;
    if ((!remove && !modify && !add) || !netGetLabel(i, &l)) return;
    const int n = netIndexWithinKind(i);
    if (n < 0) return;
    const char *kind = l.kind == NET_KIND_NET ? "NET" : "NODE";
    const std::string name = netLabelName(l.text);
    const double x = l.x / netDbPerUnit(), y = l.y / netDbPerUnit();
    char line[NET_LABEL_TEXT_MAX + 128];
    if (remove) std::snprintf(line, sizeof line, "REMOVE,%d,%s", n, kind);
    else if (modify)
        std::snprintf(line, sizeof line, "MODIFY,%d,%s,%s,%d,%lf,%lf", n, kind, name.c_str(), l.stackup, x,
                      y);
    else std::snprintf(line, sizeof line, "ADD,%s,%s,%d,%lf,%lf", kind, name.c_str(), l.stackup, x, y);
    gNetLink->send("EDIT_LABELS\n", 0);
    gNetLink->send(line, 0);
    gNetLink->send("\n", 0);
}

int netIsAcknowledged() { return gNetAcknowledged; }

void netClearAck() { gNetAcknowledged = 0; }
