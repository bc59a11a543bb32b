// The socket message library over loopback: how reads are split into messages (waiting
// keywords, cut reads, stray lines, delimiter runs, carriage returns), a close reported after
// the last message, the 1 MB bounds, a peer that never reads or has gone, connects that fail
// at once or give up after a second, descriptor 0, the keyword table's limits, the log, error
// replies and classification, and the loopback-only server side.
#include <gtest/gtest.h>
#include <netdb.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/viewer_app_net/net_test_util.h"
#include "viewer/app/net/hvn_net.h"

namespace {

using nettest::Peer;
using nettest::waitReadable;

using nettest::COUNTS;
using nettest::KEYWORDS;

// Uses the steady clock, so a change of the system time during a test cannot upset the time limits
// checked with it.
double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Each test starts with its own temporary directory, an open log in it, the KEYWORDS table
// registered and a peer, but no connection; a test calls connect() when it wants one. The
// library's log and keyword calls take no handle, so SetUp sets them anew for each test.
class HvnNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        ASSERT_EQ(hvnNetOpenLog(logPath().c_str()), 1);
        ASSERT_EQ(hvnNetRegisterKeywords(KEYWORDS, COUNTS), 1);
    }
    void TearDown() override
    {
        // A test that closes its connection itself sets sock to -1. That leads here to a plain
        // buffer reset instead of a second close of a descriptor number that may already belong to
        // something else.
        if (sock >= 0) hvnNetCloseClient(sock);
        else hvnNetResetBuffers();
    }
    void connect()
    {
        // One thread can play both ends because the system completes a loopback connect through
        // the listener's backlog before acceptOne runs. A failed ASSERT leaves only this helper,
        // not the test that called it.
        sock = hvnNetConnectToServer("127.0.0.1", peer.port, 1);
        ASSERT_GE(sock, 0);
        ASSERT_TRUE(peer.acceptOne());
    }
    std::string logPath() const { return dir + "/net.log"; }
    std::string log() const { return vtsupport::readFile(logPath()); }

    // The messages the library delivers for one write of the peer, until it has no more.
    std::vector<std::string> deliver(const std::string &bytes)
    {
        EXPECT_TRUE(peer.write(bytes));
        // Waiting first matters: hvnNetGetMessage returns 0 when nothing has come yet, which would
        // look the same as a write that completes no message.
        EXPECT_TRUE(waitReadable(sock, 3000));
        std::vector<std::string> got;
        const char *m = nullptr;
        // The loop ends at 0 (nothing complete) and also at a negative result, so a test that
        // cares about a close must look at the result itself. Each text is copied into a string
        // before the next call.
        for (int r; (r = hvnNetGetMessage(sock, &m)) > 0;) {
            EXPECT_EQ(size_t(r), std::strlen(m) + 1);
            got.push_back(m);
        }
        return got;
    }

    // Members are destroyed in reverse order, so the directory object outlives the peer.
    vtsupport::TempDir tmp{"velto-net-"};
    std::string dir;
    Peer peer;
    int sock = -1;
};

// The two lists run in parallel: messages[i] is what must come out after reads[i] alone, with an
// empty list where the library has to keep waiting.
struct ReadCase {
    const char *what;
    std::vector<std::string> reads;
    std::vector<std::vector<std::string>> messages;  // delivered after each read
};

TEST_F(HvnNet, ReadsAreSplitIntoMessages)
{
    // In the carriage return case "label\r" is kept as an argument, but "ACK\r" is not equal to
    // the keyword and is dropped as a stray line, so just one ACK comes out. In the empty line
    // case LABELS is held after the first read; the next line is itself a keyword, so LABELS is
    // delivered without an argument.
    const ReadCase cases[] = {
        {"a keyword waits for its argument line in the next read",
         {"LABELS\n", "NET,A,1,2,3\n"},
         {{}, {"LABELS\nNET,A,1,2,3"}}},
        {"two messages in one read", {"ACK\nEXIT_VELTO\n"}, {{"ACK", "EXIT_VELTO"}}},
        {"a read cut inside an argument line", {"LABELS\nNET,A,1", ",2,3\n"}, {{}, {"LABELS\nNET,A,1,2,3"}}},
        {"a read cut inside a keyword line", {"EXIT_V", "ELTO\n"}, {{}, {"EXIT_VELTO"}}},
        {"a read cut after an argument line's last byte",
         {"ZOOM_LABELS\n0,NET", "\n"},
         {{}, {"ZOOM_LABELS\n0,NET"}}},
        {"a line before any keyword is dropped", {"hello there\nACK\n"}, {{"ACK"}}},
        {"runs of delimiters give no empty lines",
         {"\n\nLABELS\n\n\n", "\nNET,B,2,0,0\n\n"},
         {{}, {"LABELS\nNET,B,2,0,0"}}},
        {"a carriage return stays part of its line",
         {"SELECTION_MODE\nlabel\r\nACK\r\nACK\n"},
         {{"SELECTION_MODE\nlabel\r", "ACK"}}},
        {"keywords match without regard to case", {"ack\nExit_Velto\n"}, {{"ack", "Exit_Velto"}}},
        {"a keyword line never counts as an argument line", {"LABELS\nACK\n"}, {{"LABELS", "ACK"}}},
        {"an empty line after LABELS is no argument",
         {"LABELS\n\n", "EDIT_LABELS\nREMOVE,0,NET REMOVE,1,NET\n"},
         {{}, {"LABELS", "EDIT_LABELS\nREMOVE,0,NET REMOVE,1,NET"}}},
        {"a line beginning with a control character is skipped",
         {"LABELS\n\x01junk\nNET,C,1,1,1\n"},
         {{"LABELS\nNET,C,1,1,1"}}},
    };
    connect();
    // All cases share one connection, so a case must leave nothing unfinished behind: a keyword
    // still waiting would take its argument from the next case's bytes.
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.reads.size(), c.messages.size());
        for (size_t i = 0; i < c.reads.size(); i++)
            EXPECT_EQ(deliver(c.reads[i]), c.messages[i]) << "read " << i;
    }
}

TEST_F(HvnNet, FirstEdgeCaseHasTheLengthWithItsZero)
{
    connect();
    EXPECT_TRUE(deliver("LABELS\n").empty());
    ASSERT_TRUE(peer.write("NET,A,1,2,3\n"));
    const char *m = nullptr;
    // 6 bytes of "LABELS", 1 newline, 11 bytes of "NET,A,1,2,3" and the closing zero make 19. The
    // newline after the argument is not part of the message.
    EXPECT_EQ(nettest::nextMessage(sock, &m), 19);
    EXPECT_STREQ(m, "LABELS\nNET,A,1,2,3");
}

TEST_F(HvnNet, CloseIsReportedAfterTheLastCompleteMessage)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"ACK\nEXIT_VELTO\n", {"ACK", "EXIT_VELTO"}},
        {"EXIT_VELTO\n", {"EXIT_VELTO"}},
        {"EXIT_VELTO\nLABELS\nNET,A", {"EXIT_VELTO"}},  // the cut message is not delivered
        {"LABELS\n", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        // The case closes its connection, so each one gets a peer of its own and the fixture's
        // peer stays unused here.
        Peer p;
        sock = hvnNetConnectToServer("127.0.0.1", p.port, 1);
        ASSERT_GE(sock, 0);
        ASSERT_TRUE(p.acceptOne());
        ASSERT_TRUE(p.write(c.bytes));
        // Closing right after the write lets the data and the end of the stream be waiting
        // together when the library first reads; the complete messages must still come out before
        // the -2.
        p.closeConnection();
        std::vector<std::string> got;
        const char *m = nullptr;
        int r;
        while ((r = nettest::nextMessage(sock, &m)) > 0) got.push_back(m);
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(r, -2);
        EXPECT_EQ(hvnNetGetMessage(sock, &m), -2);  // and it stays closed
        hvnNetCloseSocket(sock);
        // Without this TearDown would close the number again.
        sock = -1;
    }
    const char *m = nullptr;
    EXPECT_EQ(hvnNetGetMessage(-1, &m), -2);
}

// Writes the bytes from another thread (the library reads them on this one).
class Writer {
public:
    // A write of more than the socket buffers hold can block until the other end reads. Done on
    // the reading thread it could wait for ever. The peer is held by reference and must outlive
    // this object; the bytes are moved into the thread.
    Writer(Peer &peer, std::string bytes) : thread([&peer, b = std::move(bytes)] { peer.write(b); }) {}
    // Joining here means that leaving the scope waits for the write to end, so the library's
    // socket has to be drained or closed before that.
    ~Writer() { thread.join(); }
    std::thread thread;
};

TEST_F(HvnNet, AMessageUpToTheBoundIsWholeAndOneByteMoreClosesTheLink)
{
    connect();
    // "LABELS\n" takes 7 bytes, so the argument is the bound less 7 and the whole message is
    // exactly the bound. The result checked below is one more, for the closing zero.
    std::string arg(size_t(HVN_NET_MAX_MESSAGE) - 7, 'n');  // "LABELS\n" + arg is the bound
    {
        Writer w(peer, "LABELS\n" + arg + "\nACK\n");
        const char *m = nullptr;
        ASSERT_EQ(nettest::nextMessage(sock, &m), HVN_NET_MAX_MESSAGE + 1);
        EXPECT_EQ(std::string(m), "LABELS\n" + arg);
        EXPECT_EQ(nettest::nextMessage(sock, &m), 4);
    }
    EXPECT_EQ(log().find("the link is closed"), std::string::npos);

    struct Case {
        const char *what;
        std::string bytes;
    };
    // The bound applies to a message, to a line that would be dropped anyway and to a line whose
    // end has not come: the last case never sends a newline after its bound + 10 bytes. Each case
    // starts with an ACK to show that an earlier message survives the close.
    const Case cases[] = {
        {"a message one byte over", "ACK\nLABELS\n" + arg + "n\n"},
        {"a stray line one byte over", "ACK\n" + std::string(size_t(HVN_NET_MAX_MESSAGE) + 1, 's') + "\n"},
        {"an unfinished line over the bound", "ACK\n" + std::string(size_t(HVN_NET_MAX_MESSAGE) + 10, 'u')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a fresh link, since the case before it ended with the library giving
        // its link up. From the second case on sock is already -1 here.
        hvnNetCloseSocket(sock);
        peer.closeConnection();
        connect();
        int r;
        const char *m = nullptr;
        {
            Writer w(peer, c.bytes);
            EXPECT_EQ(nettest::nextMessage(sock, &m), 4);  // what came before is delivered
            r = nettest::nextMessage(sock, &m);
            hvnNetCloseSocket(sock);  // lets the writer finish
            sock = -1;
        }
        EXPECT_EQ(r, -2);
        EXPECT_NE(log().find("longer than 1048576 bytes, the link is closed"), std::string::npos);
    }
}

TEST_F(HvnNet, ManySmallMessagesBeyondTheBoundAreAllDelivered)
{
    connect();
    const std::string one = "EDIT_LABELS\nREMOVE,0,NET\n";
    // One message is 25 bytes, so with the bound of 1,048,576 this is 41,943 + 5,000 = 46,943
    // messages or 1,173,575 bytes. The total passes the bound while no single message comes near
    // it.
    const int count = HVN_NET_MAX_MESSAGE / int(one.size()) + 5000;
    std::string all;
    for (int i = 0; i < count; i++) all += one;
    int got = 0;
    {
        Writer w(peer, all);
        const char *m = nullptr;
        // Stops at the first wrong text, at a close or after 5 seconds of silence. The break on
        // the last message avoids waiting those 5 seconds for one that will not come.
        while (nettest::nextMessage(sock, &m, 5000) > 0 && std::strcmp(m, "EDIT_LABELS\nREMOVE,0,NET") == 0)
            if (++got == count) break;
    }
    EXPECT_EQ(got, count);
}

TEST_F(HvnNet, APeerThatNeverReadsNeitherBlocksNorKeepsTheLink)
{
    connect();
    std::string block(65536, 'q');
    // The system's socket buffers take the first blocks, then the library's own queue fills until
    // it passes its bound and the send gives -2. The limit of 1000 calls, about 65 MB, ends the
    // loop if that never happens.
    int result = 0, calls = 0;
    while (calls < 1000 && (result = hvnNetSend(sock, block.data(), int(block.size()))) != -2) calls++;
    EXPECT_EQ(result, -2);
    EXPECT_NE(log().find("More than 1048576 bytes wait to be sent, the link is closed"), std::string::npos);
    const char *m = nullptr;
    EXPECT_EQ(hvnNetGetMessage(sock, &m), -2);
    auto t = std::chrono::steady_clock::now();
    hvnNetCloseSocket(sock);  // no linger for bytes nobody will read
    sock = -1;
    EXPECT_LT(secondsSince(t), 2.0);
}

TEST_F(HvnNet, APeerThatClosedCannotRaiseSigpipe)
{
    struct sigaction dfl {
    }, old{};
    // With SIGPIPE ignored, as a surrounding program may have left it, the test would pass
    // whatever the library does; the default action makes a stray signal fatal.
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end this program
    connect();
    peer.closeConnection();
    // One send is not enough: the first after the close can still succeed, and only once the other
    // end has answered with a reset do later writes fail with a broken pipe. The length 0 makes
    // the library send up to the text's closing zero.
    for (int i = 0; i < 200; i++) hvnNetSend(sock, "EDIT_LABELS\nREMOVE,0,NET\n", 0);
    const char *m = nullptr;
    EXPECT_EQ(nettest::nextMessage(sock, &m), -2);
    sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(HvnNet, QueuedBytesGoOutInOrderWithLaterCalls)
{
    connect();
    std::string sent;
    int piece = 0;
    for (; piece < 400; piece++) {
        std::string text =
            "EDIT_LABELS\nADD,NET,N" + std::to_string(piece) + "," + std::string(32768, 'x') + "\n";
        // Added before the send, because a piece that goes out only in part is still owed to the
        // peer: its rest is queued and must arrive later.
        sent += text;
        if (hvnNetSend(sock, text.c_str(), 0) < int(text.size())) break;  // the rest waits in the queue
    }
    // Getting here with all 400 pieces sent in full would mean nothing was ever queued and the
    // rest of the test proves nothing.
    ASSERT_LT(piece, 400);
    std::string received;
    // While the reader runs, the string belongs to its thread and this thread looks only at the
    // atomic count; the string itself is compared after the join.
    std::atomic<size_t> receivedBytes{0};
    std::thread reader([&] {
        while (received.size() < sent.size() && waitReadable(peer.conn, 3000)) {
            char buf[65536];
            ssize_t n = ::recv(peer.conn, buf, sizeof buf, 0);
            if (n <= 0) break;
            received.append(buf, size_t(n));
            receivedBytes = received.size();
        }
    });
    const char *m = nullptr;
    auto t = std::chrono::steady_clock::now();
    while (receivedBytes < sent.size() && secondsSince(t) < 10) {
        EXPECT_EQ(hvnNetGetMessage(sock, &m), 0);  // each call sends what is queued
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    EXPECT_EQ(received.size(), sent.size());
    // EXPECT_EQ would print both strings on a failure, which run to many kilobytes.
    EXPECT_TRUE(received == sent);
}

TEST_F(HvnNet, AConnectFailsAtOnceOnAClosedPortAndAfterASecondOnASilentOne)
{
    int closedPort;
    {
        Peer gone;
        // The port was just in use by a listener that is gone at the end of this block, so a
        // connect to it is refused instead of left unanswered.
        closedPort = gone.port;
    }
    auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(hvnNetConnectToServer("127.0.0.1", closedPort, 1), -1);
    EXPECT_LT(secondsSince(t), 0.5);
    EXPECT_NE(log().find("Error Connecting to server : IP - 127.0.0.1 Port - " + std::to_string(closedPort)),
              std::string::npos);
    // The log uses Winsock's names and numbers: a refused connect is 10061 here, not the errno
    // value of the platform.
    EXPECT_NE(log().find("Socket Error:: connect :: WSAECONNREFUSED :: Error Code :: 10061"),
              std::string::npos);

    // A listener that accepts nothing and whose backlog is full: further connects hang.
    Peer full(0);
    std::vector<int> waiting;
    bool hanging = false;
    for (int i = 0; i < 16 && !hanging; i++) {
        // Non-blocking, so that connect returns at once and the poll below decides whether it
        // completed.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(u_short(full.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
        // The sockets stay open until the timing is done, since closing them could free places in
        // the backlog.
        waiting.push_back(c);
        pollfd p{c, POLLOUT, 0};
        // A poll result of 0 means the connect was neither completed nor refused within 300 ms,
        // the sign that the backlog is full.
        hanging = ::poll(&p, 1, 300) == 0;
    }
    ASSERT_TRUE(hanging) << "could not fill the listener's backlog";
    t = std::chrono::steady_clock::now();
    EXPECT_EQ(hvnNetConnectToServer("127.0.0.1", full.port, 1), -1);
    double took = secondsSince(t);
    // The lower limit shows that the library really waited its second and did not fail early; the
    // upper one leaves room for a slow machine.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.0);
    EXPECT_NE(log().find("WSAETIMEDOUT"), std::string::npos);
    for (int c : waiting) ::close(c);

    EXPECT_EQ(hvnNetConnectToServer(nullptr, 1, 1), -1);
    EXPECT_NE(log().find("IP Address passed seems to be NULL"), std::string::npos);
}

TEST_F(HvnNet, DescriptorZeroCarriesMessages)
{
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    // A new descriptor takes the lowest free number, so with 0 closed the library's socket becomes
    // 0. Code that took 0 for "no socket" would fail here.
    close(0);
    int s = hvnNetConnectToServer("127.0.0.1", peer.port, 1);
    bool accepted = peer.acceptOne();
    peer.write("ACK\n");
    const char *m = nullptr;
    int r = nettest::nextMessage(s, &m);
    // Results are gathered in locals and checked only after standard input is back in place, so a
    // failed check cannot leave the rest of the program without it.
    std::string text = r > 0 ? m : "";
    hvnNetCloseSocket(s);
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(text, "ACK");
}

TEST_F(HvnNet, KeywordTableRefusesTooManyOrTooLongNames)
{
    std::vector<std::string> names;
    for (int i = 0; i < HVN_NET_MAX_KEYWORDS + 1; i++) names.push_back("KW" + std::to_string(i));
    const std::string longest(size_t(HVN_NET_MAX_KEYWORD_LEN), 'L');
    struct Case {
        int count;          // names taken from the list
        std::string extra;  // one more name, when not empty
        int result;
    };
    const Case cases[] = {
        {HVN_NET_MAX_KEYWORDS + 1, "", 0},
        {0, longest + "X", 0},
        {HVN_NET_MAX_KEYWORDS, "", 1},
        {0, longest, 1},
    };
    // One argument line for every name, with room for the longest list tried.
    std::vector<int> counts(size_t(HVN_NET_MAX_KEYWORDS) + 2, 1);
    connect();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        // Registered again for each case, so that a refused table has a known one to fall back to.
        ASSERT_EQ(hvnNetRegisterKeywords(KEYWORDS, COUNTS), 1);
        std::vector<const char *> list;
        for (int i = 0; i < c.count; i++) list.push_back(names[size_t(i)].c_str());
        if (!c.extra.empty()) list.push_back(c.extra.c_str());
        list.push_back(nullptr);
        EXPECT_EQ(hvnNetRegisterKeywords(list.data(), counts.data()), c.result);
        // A refused table leaves the earlier one; an accepted one replaces it (every keyword
        // now has one argument line).
        std::vector<std::string> expect;
        // The same bytes tell which table is in force. Under the earlier one ACK is a message and
        // the other lines are stray. Under the full new one ACK is stray and KW127 takes "x" as
        // its argument. Under the single long name only that name with "y" comes out.
        if (c.result == 0) expect = {"ACK"};
        if (c.result == 1 && c.count) expect = {"KW127\nx"};
        if (c.result == 1 && !c.extra.empty()) expect = {c.extra + "\ny"};
        EXPECT_EQ(deliver("ACK\nKW127\nx\n" + c.extra + "\ny\n"), expect);
    }
}

TEST_F(HvnNet, LogHoldsBothDirectionsAndIsNeverOpenedThroughALink)
{
    connect();
    deliver("ACK\n");
    hvnNetSend(sock, "SELECT_LABELS\n0,NET\n", 0);
    EXPECT_EQ(peer.readAvailable(), "SELECT_LABELS\n0,NET\n");
    std::string text = log();
    EXPECT_NE(text.find("\nTAV <-- ACK\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTAV --> SELECT_LABELS\n0,NET\n"), std::string::npos) << text;

    std::string target = dir + "/target.txt";
    vtsupport::writeFile(target, "keep");
    std::string link = dir + "/link.log";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The open must refuse the link itself, and the receive, the send and the direct log line that
    // follow must not reach its target by another way.
    EXPECT_EQ(hvnNetOpenLog(link.c_str()), -1);
    deliver("ACK\n");
    hvnNetSend(sock, "more\n", 0);
    hvnNetLog("a line", 0);
    EXPECT_EQ(vtsupport::readFile(target), "keep");

    // Without a path the log is ./hvnlog<pid>.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The default name is relative, so the test moves into its own directory for the open and goes
    // back before any check can end it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    int opened = hvnNetOpenLog(nullptr);
    hvnNetLog("default", 0);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(vtsupport::readFile(dir + "/hvnlog" + std::to_string(getpid())), "default");
}

TEST_F(HvnNet, ErrorRepliesOnlyWhenSwitchedOn)
{
    connect();
    EXPECT_EQ(hvnNetSendError(sock, 0, "junk"), 0);
    deliver("junk line\nACK\n");
    EXPECT_EQ(peer.readAvailable(100), "");

    hvnNetSetErrorKeyword("hvnNetError");
    EXPECT_EQ(deliver("junk line\nACK\n"), std::vector<std::string>{"ACK"});
    // The library sends this reply by itself while deliver() reads: the stray line is still
    // dropped, but now the peer is told. The reply begins with a newline of its own.
    EXPECT_EQ(peer.readAvailable(), "\nhvnNetError\nInvalid Keyword\njunk line\n");
    struct Case {
        int type;
        const char *text;
        std::string sent;
    };
    // Types 0 to 2 each choose a reason text. An unknown type, an empty text or one made only of a
    // newline sends nothing and gives 0.
    const Case cases[] = {
        {1, "LABELS", "\nhvnNetError\nInvalid No Of Arguments\nLABELS\n"},
        {2, "x,y", "\nhvnNetError\nSyntax Error\nx,y\n"},
        {0, "", ""},
        {0, "\n", ""},
        {3, "x", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        int r = hvnNetSendError(sock, c.type, c.text);
        EXPECT_EQ(r, int(c.sent.size()));
        EXPECT_EQ(peer.readAvailable(c.sent.empty() ? 50 : 200), c.sent);
    }
    std::string tooLong(513, 't');
    EXPECT_EQ(hvnNetSendError(sock, 0, tooLong.c_str()), 0);
    std::string longest = "\nhvnNetError\nInvalid Keyword\n" + tooLong.substr(1) + "\n";
    // Skipping the first character leaves 512, the longest text accepted; the 513 above are
    // refused outright and not shortened.
    EXPECT_EQ(hvnNetSendError(sock, 0, tooLong.c_str() + 1), int(longest.size()));
    EXPECT_EQ(peer.readAvailable(), longest);
}

TEST_F(HvnNet, ErrorsAreClassifiedPerOperation)
{
    struct Case {
        const char *operation;
        int number;
        int result;
    };
    // The same number can mean different things per operation: 10035 gives 1 for send and recv but
    // -1 for connect, and 10061 gives -2 for connect but -1 for send and bind.
    const Case cases[] = {
        {"send", 10035, 1},     {"send", 10054, -2},    {"send", 10050, -2},    {"send", 10061, -1},
        {"recv", 10035, 1},     {"recv", 10009, -2},    {"recv", 10004, -2},    {"recv", 10045, -2},
        {"recv", 10065, -1},    {"connect", 10061, -2}, {"connect", 10047, -2}, {"connect", 10060, -1},
        {"connect", 10035, -1}, {"select", 10050, -2},  {"select", 10038, -1},  {"listen", 10048, -2},
        {"listen", 10022, -2},  {"bind", 10049, -2},    {"bind", 10061, -1},    {"accept", 10050, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hvnNetCheckError(c.operation, c.number), c.result) << c.operation << " " << c.number;
    EXPECT_NE(log().find("\nSocket Error:: send :: WSAECONNRESET :: Error Code :: 10054"), std::string::npos);
}

TEST_F(HvnNet, ServerSideListensOnLoopbackOnly)
{
    // Address and port are passed by reference and changed: the request for all interfaces comes
    // back as loopback, and port 0 as the port really chosen.
    std::string address = "0.0.0.0";
    int port = 0;
    int server = hvnNetStartServer(address, port, 2);
    ASSERT_GE(server, 0);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_GT(port, 0);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    // Asks the system for the bound address, so the check does not rest on what the library
    // reports about itself.
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr *>(&bound), &len), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(bound.sin_port), port);

    int accepted = -1;
    EXPECT_EQ(hvnNetSelect(server, 0, 1, &accepted), 0);  // nobody yet
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&bound), sizeof bound), 0);
    ASSERT_EQ(hvnNetSelect(server, 2, 1, &accepted), 1);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(::send(client, "ZOOM_LABELS\n1,NODE\n", 19, MSG_NOSIGNAL), 19);
    const char *m = nullptr;
    // The 19 bytes sent include the last newline; the 19 returned are 18 bytes of text and the
    // closing zero.
    EXPECT_EQ(nettest::nextMessage(accepted, &m), 19);
    EXPECT_STREQ(m, "ZOOM_LABELS\n1,NODE");
    EXPECT_EQ(hvnNetSend(accepted, "ACK\n", 0), 4);
    // Zeroed, so that the 4 bytes received end as a string for the comparison.
    char buf[8] = {};
    ASSERT_TRUE(waitReadable(client, 2000));
    EXPECT_EQ(::recv(client, buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "ACK\n");
    ::close(client);
    hvnNetCloseSocket(accepted);
    EXPECT_EQ(hvnNetCloseServer(server), 1);  // also closes the log

    // Opened again because closing the server closed the log, and the failure below is looked for
    // in it.
    ASSERT_EQ(hvnNetOpenLog(logPath().c_str()), 1);
    address = "";
    port = 0;
    EXPECT_EQ(hvnNetStartServer(address, port, 3), -1);  // a datagram socket cannot listen
    EXPECT_NE(log().find("Socket Error:: listen"), std::string::npos);
    hvnNetResetBuffers();
}

TEST_F(HvnNet, OwnAddressIsTheHostNamesFirst)
{
    char host[256];
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    std::string expect;
    // The expected value comes from the same kind of lookup on the running machine. Where its name
    // has no IPv4 address, expect stays empty and the library must give -1 and leave the result
    // empty.
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, text, sizeof text);
        expect = text;
        freeaddrinfo(found);
    }
    std::string got;
    EXPECT_EQ(hvnNetGetMyIP(&got), expect.empty() ? -1 : 1);
    EXPECT_EQ(got, expect);
    EXPECT_EQ(hvnNetGetMyIP(nullptr), -1);
}

}  // namespace
