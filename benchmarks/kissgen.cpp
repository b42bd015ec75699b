// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a binary KISS capture of telemetry frames for the quendal-decode benchmark:
// always the same bytes for the same count (fixed seed), and varied: random callsigns
// and SSIDs, the three frame types and now and then an unknown one, random measurement
// and temperature words (so escaped C0 and DB bytes occur), a repeater path on one frame
// in ten, a time frame (command 0x09) before one frame in two, and now and then a
// non-data command and a FEND run. Plain C++: no Qt, so that it builds anywhere.
// With DAYS, every frame has its time frame and the frames are spread over that many
// days, as a station's capture of a mission would be.
//
//   quendal-kissgen FRAMES OUTPUT [DAYS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr unsigned char FEND = 0xc0, FESC = 0xdb, TFEND = 0xdc, TFESC = 0xdd;

void putEscaped(std::vector<unsigned char> &out, unsigned char b)
{
    if (b == FEND) {
        out.push_back(FESC);
        out.push_back(TFEND);
    } else if (b == FESC) {
        out.push_back(FESC);
        out.push_back(TFESC);
    } else {
        out.push_back(b);
    }
}

void putAddress(std::vector<unsigned char> &frame, std::mt19937_64 &rng, bool last, bool repeated)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int length = 3 + int(rng() % 4);
    for (int i = 0; i < 6; ++i) {
        const char c = i < length ? letters[(i == 2 ? 26 : 0) + rng() % (i == 2 ? 10 : 26)] : ' ';
        frame.push_back((unsigned char)(c << 1));
    }
    const unsigned ssid = unsigned(rng() % 16);
    frame.push_back((unsigned char)((repeated ? 0x80 : 0) | 0x60 | ssid << 1 | (last ? 1 : 0)));
}

void putLe(std::vector<unsigned char> &frame, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        frame.push_back((unsigned char)(value >> (8 * i)));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s FRAMES OUTPUT [DAYS]\n", argv[0]);
        return 2;
    }
    const long frames = std::strtol(argv[1], nullptr, 10);
    const long days = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    // Between two frames: 500 to 2500 ms, or about the spread over DAYS (half to one and
    // a half times the mean).
    const std::uint64_t meanMs
        = days > 0 && frames > 0 ? std::uint64_t(days) * 86400000u / std::uint64_t(frames) : 1500;
    std::FILE *file = std::fopen(argv[2], "wb");
    if (!file || frames < 0) {
        std::perror(argv[2]);
        return 2;
    }

    std::mt19937_64 rng(20261214);
    std::uint64_t receptionMs = 1797241287000ull;
    std::uint32_t tm = 1797241287u;
    std::vector<unsigned char> frame;
    std::vector<unsigned char> out;
    out.reserve(1 << 20);
    for (long n = 0; n < frames; ++n) {
        receptionMs += meanMs / 3 + rng() % (meanMs * 4 / 3);
        tm += 1 + rng() % 3;
        if (rng() % 2 == 0 || days > 0) {
            out.push_back(FEND);
            out.push_back(0x09);
            for (int i = 7; i >= 0; --i)
                putEscaped(out, (unsigned char)(receptionMs >> (8 * i)));
            out.push_back(FEND);
        }
        if (rng() % 100 == 0) { // a non-data command, as a TNC's settings echo
            out.push_back(FEND);
            out.push_back(0x01);
            out.push_back(0x32);
            out.push_back(FEND);
        }

        frame.clear();
        const int repeaters = rng() % 10 == 0 ? 1 + int(rng() % 3) : 0;
        putAddress(frame, rng, false, false); // destination
        putAddress(frame, rng, repeaters == 0, false); // source
        for (int r = 0; r < repeaters; ++r)
            putAddress(frame, rng, r == repeaters - 1, r == 0);
        frame.push_back(0x03); // UI
        frame.push_back(0xf0); // no layer 3
        static const unsigned char types[] = {0x00, 0x0f, 0xff};
        frame.push_back(rng() % 50 == 0 ? 0x42 : types[rng() % 3]);
        frame.push_back((unsigned char)rng());
        putLe(frame, tm, 4);
        putLe(frame, rng(), 6);
        putLe(frame, tm - 200 - rng() % 100, 4); // experiment date
        for (int w = 0; w < 48; ++w)
            putLe(frame, rng() % 1024, 2); // 10-bit ADC words
        for (int w = 0; w < 6; ++w)
            putLe(frame, (80 + rng() % 40) & 0xffff, 2); // 20 to 30 degrees
        while (frame.size() < 16 + 2 * 7 * std::size_t(repeaters) + 256)
            frame.push_back(0);

        out.push_back(FEND);
        if (rng() % 50 == 0)
            out.push_back(FEND); // a FEND run
        out.push_back(0x00); // data, port 0
        for (unsigned char b : frame)
            putEscaped(out, b);
        out.push_back(FEND);
        if (out.size() >= (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), file);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), file);
    if (std::fclose(file) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
