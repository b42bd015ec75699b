// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding one frame: normalising the sample dump and reading every field of the
// frame layout through its codec, then the report lines built from them.
#include "framelayout.h"
#include "frametext.h"
#include "report.h"
#include "sampledump.h"

#include <benchmark/benchmark.h>

namespace {

void readEveryField(const QByteArray &trame)
{
    using namespace FrameLayout;
    benchmark::DoNotOptimize(decodeIndicatif(trame, destination.offset));
    benchmark::DoNotOptimize(decodeIndicatif(trame, source.offset));
    benchmark::DoNotOptimize(libelleTypeTrame(trame, frameType.offset));
    benchmark::DoNotOptimize(lettreTypeTrame(trame, frameType.offset));
    benchmark::DoNotOptimize(hexa32(trame, tmTimestamp.offset));
    benchmark::DoNotOptimize(entier32(trame, tmTimestamp.offset));
    benchmark::DoNotOptimize(dateTM(trame, tmTimestamp.offset));
    benchmark::DoNotOptimize(dateTM(trame, experimentDate.offset));
    benchmark::DoNotOptimize(octetsTotal(trame));
    benchmark::DoNotOptimize(octetsDonnees(trame));
    Measurements m = readMeasurements(trame);
    benchmark::DoNotOptimize(m);
}

void BM_NormaliseSample(benchmark::State &state)
{
    const QByteArray dump(sampleDump);
    for (auto _ : state)
        benchmark::DoNotOptimize(nettoieTrame(dump));
}
BENCHMARK(BM_NormaliseSample);

void BM_MeasurementWords(benchmark::State &state)
{
    const QByteArray trame = nettoieTrame(QByteArray(sampleDump));
    for (auto _ : state) {
        Measurements m = readMeasurements(trame);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MeasurementWords);

void BM_DateTM(benchmark::State &state)
{
    const QByteArray trame = nettoieTrame(QByteArray(sampleDump));
    for (auto _ : state)
        benchmark::DoNotOptimize(dateTM(trame, FrameLayout::tmTimestamp.offset));
}
BENCHMARK(BM_DateTM);

// The path of one decode: dump text to frame text, then every field.
void BM_NormaliseAndReadEveryField(benchmark::State &state)
{
    const QByteArray dump(sampleDump);
    for (auto _ : state)
        readEveryField(nettoieTrame(dump));
}
BENCHMARK(BM_NormaliseAndReadEveryField);

void BM_ReportLines(benchmark::State &state)
{
    const QByteArray trame = nettoieTrame(QByteArray(sampleDump));
    for (auto _ : state)
        benchmark::DoNotOptimize(rapportExperience(trame));
}
BENCHMARK(BM_ReportLines);

} // namespace

BENCHMARK_MAIN();
