// SPDX-License-Identifier: GPL-3.0-or-later
// The Kaitai Struct interpreter on a 40-field beacon (benchmarks/data/beacon40.ksy):
// frames parsed a second, with and without writing the JSON tree; the board's built-in
// decoding of its own frame beside it.
#include "decodedframe.h"
#include "frametext.h"
#include "mission.h"
#include "sampledump.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

std::shared_ptr<const Mission::Description> beacon()
{
    Mission::LoadError error;
    auto d = Mission::Description::load(QStringLiteral(BEACON_KSY), &error);
    if (!d)
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
    return d;
}

QByteArray beaconFrame()
{
    QByteArray frame;
    for (int i = 0; i < 70; ++i)
        frame += char(i * 37 + 11);
    return frame;
}

void BM_MissionParse(benchmark::State &state)
{
    const auto d = beacon();
    const QByteArray frame = beaconFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(Mission::parse(*d, frame));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissionParse);

void BM_MissionParseAndDump(benchmark::State &state)
{
    const auto d = beacon();
    const QByteArray frame = beaconFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(Mission::dumpJson(Mission::parse(*d, frame)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissionParseAndDump);

void BM_BoardDecode(benchmark::State &state)
{
    RawFrame raw;
    raw.text = nettoieTrame(QByteArray(sampleDump));
    raw.knownHex = true;
    DecodedFrame frame;
    for (auto _ : state) {
        decodeFrame(raw, frame);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardDecode);

} // namespace

BENCHMARK_MAIN();
