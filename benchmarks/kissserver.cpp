// SPDX-License-Identifier: GPL-3.0-or-later
// The server side of the live benchmark (benchmarks/live-throughput.sh): a loopback KISS
// TCP server that measures what quendal-decode --kiss-tcp writes to its CSV file. Plain
// C++ and POSIX sockets, so that nothing of ours but the client is measured.
//
// PORT 0 takes a free port; the port is printed first, on a line of its own.
//
//   quendal-kissserver throughput PORT CAPTURE CSV ROWS
//       sends CAPTURE as fast as the client takes it, then waits until CSV holds ROWS
//       lines; prints frames/s from the first byte sent to the last row written.
//   quendal-kissserver latency PORT FRAMES CSV
//       sends FRAMES frames one at a time; for each, the time from its last byte written
//       to its CSV row on disk (the file polled without pause); prints p50, p99 and max.
//   quendal-kissserver disconnects PORT ROUNDS FRAMES CSV
//       ROUNDS connections, each FRAMES whole frames and half a frame then closed;
//       prints the whole frames that did not come out as rows (exit status 1 if any).
//   quendal-kissserver soak PORT SECONDS RATE CSV
//       RATE frames a second for SECONDS seconds on one connection.
//   quendal-kissserver paced PORT CAPTURE CSV ROWS RATE
//       sends CAPTURE at RATE frames a second (counted by its frame ends), then waits
//       until CSV holds ROWS lines; prints the rate it kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const char *what)
{
    std::perror(what);
    std::exit(2);
}

int listenOn(int port)
{
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        die("bind");
    if (listen(server, 1) != 0)
        die("listen");
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr *>(&address), &length);
    // The port first, alone on its line, for the script (PORT 0: any free port).
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    return server;
}

int acceptFrom(int server)
{
    const int client = accept(server, nullptr, nullptr);
    if (client < 0)
        die("accept");
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return client;
}

int acceptOne(int port)
{
    const int server = listenOn(port);
    const int client = acceptFrom(server);
    close(server);
    return client;
}

void sendAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            die("write");
        data += n;
        size -= size_t(n);
    }
}

// Counts the lines of a file that is being appended to.
struct LineCounter
{
    int fd = -1;
    long long lines = 0;
    std::vector<char> buffer = std::vector<char>(1 << 20);

    explicit LineCounter(const char *path)
    {
        while ((fd = open(path, O_RDONLY)) < 0)
            usleep(1000);
    }
    void poll()
    {
        for (;;) {
            const ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            lines += std::count(buffer.data(), buffer.data() + n, '\n');
        }
    }
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

int throughput(int port, const char *capturePath, const char *csv, long long rows)
{
    FILE *file = std::fopen(capturePath, "rb");
    if (!file)
        die(capturePath);
    std::vector<unsigned char> capture;
    unsigned char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        capture.insert(capture.end(), chunk, chunk + n);
    std::fclose(file);

    const int client = acceptOne(port);
    LineCounter counter(csv);
    counter.poll();
    const long long before = counter.lines;
    const auto start = Clock::now();
    sendAll(client, capture.data(), capture.size());
    const auto sent = Clock::now();
    while (counter.lines - before < rows) {
        counter.poll();
        usleep(200);
    }
    const auto done = Clock::now();
    std::printf("%lld rows in %.3f s (sent in %.3f s): %.0f frames/s\n", rows,
                seconds(done - start), seconds(sent - start), double(rows) / seconds(done - start));
    close(client);
    return 0;
}

// CAPTURE at RATE frames a second: each 10 ms, the frames due by then.
int paced(int port, const char *capturePath, const char *csv, long long rows, int rate)
{
    FILE *file = std::fopen(capturePath, "rb");
    if (!file)
        die(capturePath);
    std::vector<unsigned char> capture;
    unsigned char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        capture.insert(capture.end(), chunk, chunk + n);
    std::fclose(file);
    // Where each frame ends: after a FEND that follows frame bytes.
    std::vector<size_t> ends;
    for (size_t i = 1; i < capture.size(); ++i) {
        if (capture[i] == 0xc0 && capture[i - 1] != 0xc0)
            ends.push_back(i + 1);
    }

    const int client = acceptOne(port);
    LineCounter counter(csv);
    counter.poll();
    const long long before = counter.lines;
    const auto start = Clock::now();
    size_t sentBytes = 0, sentFrames = 0;
    while (sentFrames < ends.size()) {
        const double elapsed = seconds(Clock::now() - start);
        const size_t due = std::min(ends.size(), size_t(elapsed * rate) + 1);
        if (due > sentFrames) {
            sendAll(client, capture.data() + sentBytes, ends[due - 1] - sentBytes);
            sentBytes = ends[due - 1];
            sentFrames = due;
        }
        counter.poll();
        usleep(10000);
    }
    if (sentBytes < capture.size())
        sendAll(client, capture.data() + sentBytes, capture.size() - sentBytes);
    const auto sent = Clock::now();
    while (counter.lines - before < rows) {
        counter.poll();
        usleep(1000);
    }
    std::printf("%lld rows at %d frames/s: sent in %.3f s (%.0f frames/s)\n", rows, rate,
                seconds(sent - start), double(sentFrames) / seconds(sent - start));
    close(client);
    return 0;
}

// A telemetry frame as the window's sample: addresses, control, PID and 100 bytes.
std::vector<unsigned char> telemetryFrame()
{
    std::vector<unsigned char> frame = {0xc0, 0x00, 0x9c, 0x9e, 0x86, 0x82, 0x98, 0x98, 0x60, 0x9c,
                                        0x60, 0x86, 0x82, 0x98, 0x98, 0x63, 0x03, 0xf0, 0x00};
    for (int i = 0; i < 100; ++i)
        frame.push_back(static_cast<unsigned char>(i + 1));
    frame.push_back(0xc0);
    return frame;
}

int latency(int port, long long frames, const char *csv)
{
    const std::vector<unsigned char> frame = telemetryFrame();

    const int client = acceptOne(port);
    LineCounter counter(csv);
    usleep(200000);
    counter.poll();
    std::vector<double> micros;
    micros.reserve(size_t(frames));
    for (long long i = 0; i < frames; ++i) {
        const long long want = counter.lines + 1;
        sendAll(client, frame.data(), frame.size());
        const auto sent = Clock::now();
        while (counter.lines < want)
            counter.poll();
        micros.push_back(seconds(Clock::now() - sent) * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[size_t(q * double(micros.size() - 1))];
    };
    std::printf("%lld frames one at a time: p50 %.0f us, p99 %.0f us, max %.0f us\n", frames,
                at(0.50), at(0.99), micros.back());
    close(client);
    return 0;
}

// Each round: a connection, FRAMES whole frames and the first half of one more, then an
// immediate close. Every whole frame must come out.
int disconnects(int port, int rounds, int frames, const char *csv)
{
    const std::vector<unsigned char> frame = telemetryFrame();
    std::vector<unsigned char> burst;
    for (int i = 0; i < frames; ++i)
        burst.insert(burst.end(), frame.begin(), frame.end());
    burst.insert(burst.end(), frame.begin(), frame.begin() + long(frame.size() / 2));
    const int server = listenOn(port);
    int client = acceptFrom(server);
    // The header is written before the client connects.
    LineCounter counter(csv);
    counter.poll();
    const long long before = counter.lines;
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        if (round > 0)
            client = acceptFrom(server);
        sendAll(client, burst.data(), burst.size());
        // Closed at once, mid-frame. (A reset instead would let the kernel discard what
        // the client has not read yet: frames no program could get.)
        close(client);
    }
    const long long expected = (long long)rounds * frames;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (counter.lines - before < expected && Clock::now() < deadline) {
        counter.poll();
        usleep(1000);
    }
    std::printf("%d forced disconnects in %.1f s: %lld rows of %lld whole frames sent, %lld "
                "lost\n",
                rounds, seconds(Clock::now() - start), counter.lines - before, expected,
                expected - (counter.lines - before));
    close(server);
    return counter.lines - before == expected ? 0 : 1;
}

// RATE frames a second for SECONDS seconds, over one connection.
int soak(int port, int secondsToRun, int rate, const char *csv)
{
    const std::vector<unsigned char> frame = telemetryFrame();
    const int client = acceptOne(port);
    LineCounter counter(csv);
    counter.poll();
    const long long before = counter.lines;
    const auto start = Clock::now();
    long long sent = 0;
    for (;;) {
        const double elapsed = seconds(Clock::now() - start);
        if (elapsed >= secondsToRun)
            break;
        for (; sent < (long long)(elapsed * rate); ++sent)
            sendAll(client, frame.data(), frame.size());
        counter.poll();
        usleep(10000);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (counter.lines - before < sent && Clock::now() < deadline) {
        counter.poll();
        usleep(1000);
    }
    std::printf("soak: %lld frames over %d s, %lld rows\n", sent, secondsToRun,
                counter.lines - before);
    close(client);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "throughput" && argc == 6)
        return throughput(std::atoi(argv[2]), argv[3], argv[4], std::atoll(argv[5]));
    if (mode == "latency" && argc == 5)
        return latency(std::atoi(argv[2]), std::atoll(argv[3]), argv[4]);
    if (mode == "disconnects" && argc == 6)
        return disconnects(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (mode == "paced" && argc == 7)
        return paced(std::atoi(argv[2]), argv[3], argv[4], std::atoll(argv[5]), std::atoi(argv[6]));
    if (mode == "soak" && argc == 6)
        return soak(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    std::fprintf(stderr, "usage: %s throughput PORT CAPTURE CSV ROWS | latency PORT FRAMES CSV\n",
                 argv[0]);
    return 2;
}
