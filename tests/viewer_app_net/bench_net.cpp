// A LABELS message of a given size (one argument line of label records) arriving in reads of
// 1,460 bytes, one TCP segment's worth, each followed by a call for the next message: the
// parse must cost the bytes once, so the rate holds from a quarter megabyte to one. And the
// label overlay of 30,000 labels (diamond and stroke text each) drawn into a 1920 x 1080 view.
#include <benchmark/benchmark.h>

#include <string>

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/dynlib.h"
#include "tests/viewer_app_net/net_test_util.h"
#include "viewer/app/net/hvn_net.h"
#include "viewer/app/net_labels.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"

namespace {

constexpr size_t SEGMENT = 1460;

std::string labelsMessage(size_t size)
{
    std::string m = "LABELS\n";
    for (int i = 0; m.size() + 40 < size; i++)
        m += (i % 2 ? "NODE,U" : "NET,N") + std::to_string(i) + "," + std::to_string(i % 7) +
             ",1.5000,2.2500,";
    m.resize(size - 1, ' ');
    m += '\n';
    return m;
}

void BM_LabelsMessageInSegments(benchmark::State &state)
{
    const std::string message = labelsMessage(size_t(state.range(0)));
    nettest::Peer peer;
    hvnNetRegisterKeywords(nettest::KEYWORDS, nettest::COUNTS);
    int sock = hvnNetConnectToServer("127.0.0.1", peer.port, 1);
    if (sock < 0 || !peer.acceptOne()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    for (auto _ : state) {
        const char *m = nullptr;
        int r = 0;
        for (size_t at = 0; at < message.size(); at += SEGMENT) {
            peer.write(message.substr(at, SEGMENT));
            nettest::waitReadable(sock, 1000);
            r = hvnNetGetMessage(sock, &m);
        }
        if (r != int(message.size())) {
            state.SkipWithError("the message was not delivered whole");
            break;
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(message.size()));
    hvnNetCloseClient(sock);
}
BENCHMARK(BM_LabelsMessageInSegments)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_DrawLabels(benchmark::State &state)
{
    constexpr int WIDTH = 1920, HEIGHT = 1080;
    constexpr int32_t BOARD = 30000;  // database units: 3 inches at 10,000 a unit
    const int labels = int(state.range(0));
    // The stroke font of the program directory, where this benchmark lies too.
    static const std::string programDir = sysProgramDirectory();
    gProgramDir = programDir.c_str();
    viewResetState();
    gdiCreate();
    gdiInitColours();
    viewSetWorldExtents(0, 0, BOARD, BOARD, 10000);
    gView.devRect = {VIEW_MARGIN, VIEW_MARGIN, WIDTH - VIEW_MARGIN, HEIGHT - VIEW_MARGIN};
    gView.viewWidth = WIDTH - 2 * VIEW_MARGIN;
    gView.viewHeight = HEIGHT - 2 * VIEW_MARGIN;
    viewUpdateTransform(VIEW_XF_FIT_CURRENT);
    netInitLabels();
    if (!netLabelsReady()) {
        state.SkipWithError("the label module could not be prepared");
        return;
    }
    uint32_t seed = 12345;
    for (int i = 0; i < labels; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t((seed >> 8) % BOARD);
        seed = seed * 1103515245u + 12345u;
        const int32_t y = int32_t((seed >> 8) % BOARD);
        const std::string name = (i % 2 ? "NODE" : "N") + std::to_string(i);
        NetLabel l{const_cast<char *>(netFormatLabelText(name.c_str(), i % 2 == 0, i % 9)),
                   i % 2 ? NET_KIND_NODE : NET_KIND_NET,
                   i % 9,
                   0,
                   x,
                   y};
        netAddLabel(l);
    }
    GdiSurface *surface = gdiSurfaceCreate(WIDTH, HEIGHT);
    HDC dc = gdiCreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    for (auto _ : state) {
        netDrawLabelsImpl(HWND{}, dc);
        benchmark::DoNotOptimize(gdiSurfacePixels(surface));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * labels);
    gdiDeleteSurfaceDC(dc);
    gdiSurfaceDestroy(surface);
    netFreeLabels();
    gdiDestroy();
}
BENCHMARK(BM_DrawLabels)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
