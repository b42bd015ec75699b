// SPDX-License-Identifier: GPL-3.0-or-later
// The Kaitai Struct interpreter, frames parsed a second:
//   BM_MissionFields        the example mission (data/missions/oresat0_5.ksy) on its sample
//                           frames in turn: each frame parsed into its tree, then each of
//                           the mission's fields read from it (what its CSV writes);
//   BM_MissionParse(AndDump) a 40-field beacon (benchmarks/data/beacon40.ksy), parsed, and
//                           parsed with its JSON tree written;
//   BM_BoardDecode          the board's built-in decoding of its own frame.
// benchmarks/mission.sh runs this beside the reference runtime on the same frames.
#include "decodedframe.h"
#include "frametext.h"
#include "mission.h"
#include "missionfile.h"
#include "sampledump.h"

#include <benchmark/benchmark.h>

#include <QFile>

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

void BM_MissionFields(benchmark::State &state)
{
    Mission::LoadError error;
    const auto mission = Mission::Mission::load(QStringLiteral(EXAMPLE_KSY), &error);
    QFile hex(QStringLiteral(EXAMPLE_HEX));
    if (!mission || !hex.open(QIODevice::ReadOnly)) {
        state.SkipWithError(mission ? "no sample frames" : qPrintable(error.text()));
        return;
    }
    std::vector<QByteArray> frames;
    for (const QByteArray &line : hex.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            frames.push_back(QByteArray::fromHex(line.trimmed()));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const QByteArray &frame = frames[next];
        next = next + 1 == frames.size() ? 0 : next + 1;
        const Mission::Value tree = mission->parse(frame);
        benchmark::DoNotOptimize(mission->values(tree));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(mission->fields().size()) + " fields");
}
BENCHMARK(BM_MissionFields);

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
