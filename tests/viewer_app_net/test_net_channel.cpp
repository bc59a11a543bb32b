// The net channel classes on the virtual clock: the 300 ms polling and the immediate poll
// after a message, whole long messages with one line feed, the close after which polling
// goes on, the busy flag, block files read one block per poll, the loopback accept timer,
// descriptor 0, a message dropped when its copy cannot be had, and the block writer.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/sys/time.h"
#include "platform/win/controls.h"
#include "platform/testing/testdriver_gtest.h"
#include "tests/support/test_support.h"
#include "tests/viewer_app_net/net_test_util.h"
#include "viewer/app/net/hvn_net.h"
#include "viewer/app/net/net_channel.h"

// The copy of a long message is the only array allocated without throwing; a test makes it
// fail to see the message dropped.
namespace {
// Read by the non-throwing operator new[] below. A test sets it only around the clock advance in
// which the allocation must fail, and TearDown clears it again.
bool gFailNothrowArrays = false;
}

// Replaces the global non-throwing array form for the whole test program, so it also reaches the
// allocations of the channel code under test. Memory still comes from the throwing form, so an
// ordinary delete[] can release it.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (gFailNothrowArrays) return nullptr;
    // The function is noexcept, so a bad_alloc that left it would end the process; the caller must
    // see null instead.
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using nettest::Peer;
using nettest::waitReadable;

using nettest::COUNTS;
using nettest::KEYWORDS;

// The callbacks are plain functions with no context argument, so what they see is recorded in
// these globals. SetUp empties them, which lets a test compare whole vectors and absolute counts.
std::vector<std::string> gTexts;
std::vector<DWORD> gArmTimes;
int gDisconnects = 0;
int gAccepts = 0;

void onMessage(const char *text) { gTexts.push_back(text); }
void onDisconnect(NetReceiver *) { gDisconnects++; }
void onAccept(NetChannel *) { gAccepts++; }
void onTimerHook(NetReceiver *r)
{
    // Only calls that find the timer armed are recorded, so gArmTimes holds the virtual time of
    // each arming and no entry for a stop.
    if (r->timerArmed) gArmTimes.push_back(GetTickCount());
}

class NetChannelTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        // Any window serves the timers; a hidden static control needs no class of its own.
        window = CreateWindowExA(0, WC_STATIC, "net", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND(), HMENU(),
                                 HINSTANCE(), nullptr);
        ASSERT_TRUE(window);
        gTexts.clear();
        gArmTimes.clear();
        gDisconnects = gAccepts = 0;
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        ASSERT_EQ(hvnNetOpenLog((dir + "/net.log").c_str()), 1);
    }
    void TearDown() override
    {
        // An ASSERT can leave a test body while the flag is still set, so it is cleared before
        // anything else here allocates.
        gFailNothrowArrays = false;
        // The receivers are locals of the test bodies, so they are destroyed before the window
        // their timers belong to.
        DestroyWindow(window);
        hvnNetResetBuffers();
        TdTest::TearDown();
    }
    // A socket-mode receiver connected to the peer and polling.
    void connect(NetReceiver &r)
    {
        // The hook goes in before connecting because connectToServer itself arms the first timer;
        // set later, it would miss the entry at t0.
        r.setTimerHook(onTimerHook);
        r.connectToServer(window, "127.0.0.1", peer.port, KEYWORDS, COUNTS, nullptr);
        // A failed ASSERT returns only from this helper. The calling test goes on, so its later
        // checks may fail as well.
        ASSERT_GE(r.getSocket(), 0);
        ASSERT_TRUE(peer.acceptOne());
    }
    void send(NetReceiver &r, const std::string &bytes)
    {
        ASSERT_TRUE(peer.write(bytes));
        // The virtual clock does not drive the socket. Without this wait the clock could be
        // advanced to the next poll before the bytes have arrived.
        ASSERT_TRUE(waitReadable(r.getSocket(), 3000));
    }
    std::string log() const { return vtsupport::readFile(dir + "/net.log"); }

    HWND window;
    Peer peer;
    vtsupport::TempDir tmp{"velto-chan-"};
    std::string dir;
};

TEST_F(NetChannelTest, PollsEvery300msAndAtOnceAfterAMessage)
{
    NetReceiver r(0, "", onMessage, nullptr, onDisconnect);
    DWORD t0 = GetTickCount();
    connect(r);
    EXPECT_TRUE(r.isPolling());
    EXPECT_TRUE(r.isTimerArmed());
    send(r, "ACK\nEXIT_VELTO\n");
    tdAdvanceClock(299);
    EXPECT_TRUE(gTexts.empty());
    tdAdvanceClock(1);
    // Both messages arrived in one write, yet a poll hands over only the first; the second stays
    // for the next poll.
    EXPECT_EQ(gTexts, std::vector<std::string>{"ACK\n"});
    tdAdvanceClock(10);  // the next poll follows at once (the shortest timer)
    EXPECT_EQ(gTexts, (std::vector<std::string>{"ACK\n", "EXIT_VELTO\n"}));
    tdAdvanceClock(600);
    EXPECT_EQ(gTexts.size(), 2u);
    // Each poll arms the next. The polls at 300 and 310 ms deliver a message and so ask for the
    // shortest delay, 10 ms; the one at 320 finds nothing and goes back to 300 ms, giving 620. The
    // clock stops at 910, just before the poll due at 920.
    EXPECT_EQ(gArmTimes, (std::vector<DWORD>{t0, t0 + 300, t0 + 310, t0 + 320, t0 + 620}));
    EXPECT_EQ(gDisconnects, 0);
}

TEST_F(NetChannelTest, ALongMessageIsWholeWithOneLineFeed)
{
    NetReceiver r(0, "", onMessage, nullptr, nullptr);
    connect(r);
    // The keyword line has 7 characters, and 7 + 4993 = 5000. The line feed sent after it must
    // come out once, neither lost nor doubled.
    std::string message = "LABELS\n" + std::string(4993, 'd');
    ASSERT_EQ(message.size(), 5000u);
    send(r, message + "\n");
    tdAdvanceClock(300);
    ASSERT_EQ(gTexts.size(), 1u);
    EXPECT_TRUE(gTexts[0] == message + "\n");
}

TEST_F(NetChannelTest, OnlyMessagesLongerThanTheZeroAreDelivered)
{
    NetReceiver r(0, "", onMessage, nullptr, nullptr);
    r.pollWindow = window;
    // The length counts the terminating zero: an empty text is 1 and "A" is 2. Lengths of 1 or
    // less deliver nothing and return false; a delivered text gets a line feed added.
    EXPECT_FALSE(r.takeResult(1, ""));
    EXPECT_FALSE(r.takeResult(0, nullptr));
    EXPECT_FALSE(r.takeResult(-1, nullptr));
    EXPECT_TRUE(gTexts.empty());
    EXPECT_TRUE(r.takeResult(2, "A"));
    EXPECT_EQ(gTexts, std::vector<std::string>{"A\n"});
}

TEST_F(NetChannelTest, AfterThePeerClosesPollingGoesOnEvery300ms)
{
    NetReceiver r(0, "", onMessage, nullptr, onDisconnect);
    connect(r);
    send(r, "EXIT_VELTO\n");
    peer.closeConnection();
    tdAdvanceClock(300);
    EXPECT_EQ(gTexts, std::vector<std::string>{"EXIT_VELTO\n"});
    EXPECT_EQ(gDisconnects, 0);  // the close comes after the last message
    tdAdvanceClock(10);
    EXPECT_EQ(r.getSocket(), -1);
    EXPECT_EQ(gDisconnects, 1);
    // The poll that saw the close has already armed the next one at the present time t. Clearing
    // the list here leaves only the armings made by the four polls that follow, the first at t +
    // 300.
    gArmTimes.clear();
    DWORD t = GetTickCount();
    tdAdvanceClock(1200);
    EXPECT_EQ(gArmTimes, (std::vector<DWORD>{t + 300, t + 600, t + 900, t + 1200}));
    EXPECT_EQ(gTexts.size(), 1u);
    EXPECT_EQ(gDisconnects, 1);
    EXPECT_TRUE(r.isTimerArmed());
}

TEST_F(NetChannelTest, ABusyReceiverTakesNoMessage)
{
    NetReceiver r(0, "", onMessage, nullptr, nullptr);
    connect(r);
    send(r, "ACK\n");
    // The polls at 300 and 600 ms leave the message where it is. It is not lost, and arrives
    // within 300 ms of the flag being cleared.
    r.setBusy(1);
    tdAdvanceClock(600);
    EXPECT_TRUE(gTexts.empty());
    r.setBusy(0);
    tdAdvanceClock(300);
    EXPECT_EQ(gTexts, std::vector<std::string>{"ACK\n"});
}

TEST_F(NetChannelTest, AFailedConnectLeavesNoSocketButPolls)
{
    int closedPort;
    {
        // The peer lives only in this block, so its port number is known but nothing listens there
        // when the receiver connects.
        Peer gone;
        closedPort = gone.port;
    }
    NetReceiver r(0, "", onMessage, nullptr, onDisconnect);
    r.setTimerHook(onTimerHook);
    DWORD t0 = GetTickCount();
    r.connectToServer(window, "127.0.0.1", closedPort, KEYWORDS, COUNTS, nullptr);
    EXPECT_EQ(r.getSocket(), -1);
    tdAdvanceClock(900);
    EXPECT_EQ(gArmTimes, (std::vector<DWORD>{t0, t0 + 300, t0 + 600, t0 + 900}));
    EXPECT_TRUE(gTexts.empty());
    // There never was a connection, so the disconnect callback must stay silent even though
    // polling runs.
    EXPECT_EQ(gDisconnects, 0);
    r.send("ACK\n", 0);  // nothing to send to
}

TEST_F(NetChannelTest, DescriptorZeroIsAConnection)
{
    // The system hands out the lowest free descriptor, so with 0 closed the new connection gets 0.
    // Standard input is kept in a copy. From close(0) until it is restored no ASSERT may return
    // early; the results are therefore held in locals and checked at the end.
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    NetReceiver r(0, "", onMessage, nullptr, onDisconnect);
    r.connectToServer(window, "127.0.0.1", peer.port, KEYWORDS, COUNTS, nullptr);
    int socket = r.getSocket();
    bool accepted = peer.acceptOne();
    peer.write("ACK\n");
    waitReadable(socket, 3000);
    tdAdvanceClock(300);
    r.send("SELECT_LABELS\n0,NET\n", 0);
    std::string back = peer.readAvailable();
    // This must come before dup2, which would silently close the connection on 0; closing the
    // client afterwards would then close the restored standard input.
    r.closeClient();
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(socket, 0);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(gTexts, std::vector<std::string>{"ACK\n"});
    EXPECT_EQ(back, "SELECT_LABELS\n0,NET\n");
    EXPECT_EQ(r.getSocket(), -1);
}

TEST_F(NetChannelTest, AMessageWhoseCopyCannotBeHadIsDropped)
{
    NetReceiver r(0, "", onMessage, nullptr, nullptr);
    connect(r);
    std::string message = "LABELS\n" + std::string(4993, 'd');
    send(r, message + "\nACK\n");
    gFailNothrowArrays = true;
    tdAdvanceClock(300);
    gFailNothrowArrays = false;
    EXPECT_TRUE(gTexts.empty());
    EXPECT_NE(log().find("No memory for a message of 5001 bytes, it is dropped"), std::string::npos);
    // The long message has been taken off the stream although it was not delivered, so the next
    // poll begins at ACK and comes after the short delay.
    tdAdvanceClock(10);  // the link goes on at once
    EXPECT_EQ(gTexts, std::vector<std::string>{"ACK\n"});
}

TEST_F(NetChannelTest, BlockFilesGiveOneBlockPerPollAndThenStop)
{
    struct Case {
        const char *what;
        std::string file;
        std::vector<std::string> blocks;
    };
    // In the second case block 0 is not delivered, "first # note" is cut at the # and keeps its
    // trailing space, lines of nothing but spaces vanish, and BOC 3 ends block 2, which has no
    // EOC. In the last case block 2 has neither an EOC nor a following BOC, so it is held back.
    const Case cases[] = {
        {"two blocks", "BOC 1\nalpha\nEOC 1\nBOC 2\nbeta\ngamma\nEOC 2\n", {"alpha\n", "beta\ngamma\n"}},
        {"comments, blank lines, an old block, a block ended by the next, any case, CR LF",
         "# written by a test\r\nBOC 0\r\nold\r\nEOC 0\r\nboc 1\r\nfirst # note\r\n\r\n   \r\nsecond\r\n"
         "eoc 1\r\nBOC 2\r\nthird\r\nBOC 3\r\nfourth\r\nEOC 3\r\n",
         {"first \nsecond\n", "third\n", "fourth\n"}},
        {"a block cut by the end of the file is not delivered", "BOC 1\none\nEOC 1\nBOC 2\ntwo\n", {"one\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gTexts.clear();
        std::string path = dir + "/blocks.txt";
        vtsupport::writeFile(path, c.file);
        NetReceiver f(1, path.c_str(), onMessage, nullptr, nullptr);
        // Armed once; the receiver renews the timer itself. Unlike socket messages, a block is not
        // followed by a quick poll, so each 300 ms step yields exactly one.
        f.armTimer(window, 300);
        for (size_t i = 0; i < c.blocks.size(); i++) {
            tdAdvanceClock(300);
            ASSERT_EQ(gTexts.size(), i + 1);
            EXPECT_EQ(gTexts[i], c.blocks[i]);
            EXPECT_TRUE(f.isPolling());
        }
        tdAdvanceClock(300);  // the end of the file
        EXPECT_FALSE(f.isPolling());
        EXPECT_FALSE(f.isTimerArmed());
        EXPECT_TRUE(f.hasNoFile());
        EXPECT_EQ(f.lastBlock, 0);
        tdAdvanceClock(900);
        EXPECT_EQ(gTexts.size(), c.blocks.size());
    }

    NetReceiver missing(1, (dir + "/none.txt").c_str(), onMessage, nullptr, nullptr);
    missing.armTimer(window, 300);
    tdAdvanceClock(300);
    EXPECT_FALSE(missing.isPolling());
}

TEST_F(NetChannelTest, AReceiverGoneTakesItsTimerWithIt)
{
    {
        NetReceiver r(1, (dir + "/none.txt").c_str(), onMessage, nullptr, nullptr);
        r.armTimer(window, 300);
        NetReceiver s(0, "", onMessage, nullptr, nullptr);
        s.armTimer(window, 300);
    }
    // Three periods pass. A timer left behind would call into a receiver whose stack storage is
    // already gone.
    tdAdvanceClock(900);  // no timer finds a receiver that is gone
    EXPECT_TRUE(gTexts.empty());
    EXPECT_EQ(NetReceiver::fileReceiver, nullptr);
    EXPECT_EQ(NetReceiver::socketReceiver, nullptr);
    EXPECT_EQ(NetChannel::acceptOwner, nullptr);
}

TEST_F(NetChannelTest, TheServerSideAcceptsLoopbackPeersOnItsTimer)
{
    NetReceiver s(0, "", onMessage, onAccept, onDisconnect);
    // Port 0 lets the system choose a free one. The address passed here does not decide the
    // binding: getsockname below shows the loopback address.
    int listening = s.startServer(0, "192.0.2.1", KEYWORDS, COUNTS, nullptr);
    ASSERT_GE(listening, 0);
    EXPECT_EQ(s.serverSocket, listening);
    EXPECT_GT(s.port, 0);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr *>(&bound), &len), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(s.startServer(0, "", nullptr, nullptr, nullptr), listening);  // already listening

    s.startAcceptTimer(window, 1000);
    // The second round shows that the accept timer was restarted by the first round's close, with
    // its full 1,000 ms: nothing is accepted after 999.
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&bound), sizeof bound), 0);
        ASSERT_TRUE(waitReadable(listening, 3000));
        tdAdvanceClock(999);
        EXPECT_EQ(gAccepts, round - 1);
        tdAdvanceClock(1);
        EXPECT_EQ(gAccepts, round);
        ASSERT_GE(s.getSocket(), 0);
        // onAccept only counts, so polling of the accepted socket is started here.
        s.armTimer(window, 300);
        ASSERT_EQ(::send(client, "ACK\n", 4, MSG_NOSIGNAL), 4);
        ASSERT_TRUE(waitReadable(s.getSocket(), 3000));
        tdAdvanceClock(300);
        EXPECT_EQ(gTexts.size(), size_t(round));
        ::close(client);
        // The end of the stream also makes a socket readable, so the same wait serves for the
        // close.
        ASSERT_TRUE(waitReadable(s.getSocket(), 3000));
        tdAdvanceClock(10);  // the close: the accept timer starts again with 1,000 ms
        EXPECT_EQ(s.getSocket(), -1);
        EXPECT_EQ(gDisconnects, round);
    }
    s.closeServer();
    EXPECT_EQ(s.serverSocket, -1);
}

TEST_F(NetChannelTest, TheBlockWriterAppendsEmptyNumberedBlocks)
{
    std::string path = dir + "/written.txt";
    vtsupport::writeFile(path, "earlier");
    NetBlockWriter w(path.c_str());
    EXPECT_EQ(vtsupport::readFile(path), "");
    // The result is 1 for success, not the block number: the two calls write blocks 0 and 1, and
    // lastBlock ends at 2, the number the next block would take. A failed write returns 0 and
    // leaves lastBlock alone.
    EXPECT_EQ(w.writeBlock(), 1);
    EXPECT_EQ(w.writeBlock(), 1);
    EXPECT_EQ(w.lastBlock, 2);
    EXPECT_EQ(vtsupport::readFile(path), "BOC 0\nEOC 0\nBOC 1\nEOC 1\n");

    NetBlockWriter nowhere((dir + "/no/such/dir.txt").c_str());
    EXPECT_EQ(nowhere.writeBlock(), 0);
    EXPECT_EQ(nowhere.lastBlock, 0);
}

TEST_F(NetChannelTest, NamesAreKeptToTheirLimit)
{
    NetChannel c(1, std::string(300, 'n').c_str(), nullptr);
    std::string name;
    c.getName(&name);
    EXPECT_EQ(name, std::string(NET_NAME_MAX, 'n'));
    // Stands for a channel that has already read some blocks; a new name must set the count back
    // to 0, so that low-numbered blocks under that name are not taken for old ones.
    c.lastBlock = 5;
    c.setName("other");
    c.getName(&name);
    EXPECT_EQ(name, "other");
    EXPECT_EQ(c.lastBlock, 0);
    EXPECT_EQ(c.getSocket(), -1);
}

}  // namespace
