// A LABELS message of a given size (one argument line of label records) arriving in reads of
// 1,460 bytes, one TCP segment's worth, each followed by a call for the next message: the
// parse must cost the bytes once, so the rate holds from a quarter megabyte to one.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/viewer_app_net/net_test_util.h"
#include "viewer/app/net/hvn_net.h"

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

}  // namespace

BENCHMARK_MAIN();
