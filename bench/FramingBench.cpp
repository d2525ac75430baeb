// Framing and decoding throughput of a long console stream, cut into chunks the size the
// poll reads at 9600 baud (about 480 bytes), against a plain memchr scan of the same bytes
// for EOT: the least any framing must do is touch every byte once. The pieces go through the
// message cutter as in the program. Framing alone and decoding alone are timed as well, to
// show where the time goes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/MessageCutter.h"
#include "support/BenchOptions.h"
#include "support/Figure.h"
#include "support/MedianReporter.h"

namespace {

using namespace std::string_literals;
using namespace ares::bench;

constexpr size_t kMessages = 100000;
constexpr size_t kChunkBytes = 480;

// One heading, then ten lane messages, over and over.
std::string MakeStream() {
    const std::string heading = "\x01\x02\x08MIT\xff\x03\x00\x01 12 3   1\x04"s;
    const std::string lane = "\x01\x02\x08\n4 2\x02    1:02.37 \x04"s;
    std::string stream;
    for (size_t i = 0; i < kMessages; ++i) stream += (i % 11 == 0) ? heading : lane;
    return stream;
}

const std::string& Stream() {
    static const std::string stream = MakeStream();
    return stream;
}

const std::vector<std::string>& Chunks() {
    static const std::vector<std::string> chunks = [] {
        std::vector<std::string> cut;
        for (size_t at = 0; at < Stream().size(); at += kChunkBytes) {
            cut.push_back(Stream().substr(at, kChunkBytes));
        }
        return cut;
    }();
    return chunks;
}

// The stream already cut into its messages, for decoding alone.
const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> cut;
        size_t start = 0;
        for (size_t at = 0; at < Stream().size(); ++at) {
            if (Stream()[at] == ares::kTerminator) {
                cut.push_back(Stream().substr(start, at + 1 - start));
                start = at + 1;
            }
        }
        return cut;
    }();
    return pieces;
}

// As the poll reads a piece: line noise set apart, then decoded by the message's length.
void Decode(std::string_view piece, ares::AresResult& result) {
    const ares::ReceivedPiece read = ares::ReadPiece(piece);
    switch (read.kind) {
        case ares::MessageKind::Heading:
            ares::DecodeHeading(read.message, result);
            break;
        case ares::MessageKind::Lane:
            ares::DecodeLane(read.message, result);
            break;
        case ares::MessageKind::KeepAlive:
        case ares::MessageKind::Other:
            break;
    }
}

void BM_MemchrScan(benchmark::State& state) {
    const auto& chunks = Chunks();
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& chunk : chunks) {
            const char* at = chunk.data();
            const char* end = at + chunk.size();
            while ((at = static_cast<const char*>(std::memchr(at, '\x04', end - at))) != nullptr) {
                ++found;
                ++at;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * Stream().size());
}

// Cutting into pieces, carrying the unfinished piece from chunk to chunk.
void BM_FrameOnly(benchmark::State& state) {
    const auto& chunks = Chunks();
    for (auto _ : state) {
        ares::MessageCutter cutter;
        size_t framed = 0;
        for (const auto& chunk : chunks) {
            cutter.Receive(ares::FramingRule::Live, chunk, [&](std::string_view) { ++framed; });
        }
        benchmark::DoNotOptimize(framed);
    }
    state.SetBytesProcessed(state.iterations() * Stream().size());
}

void BM_DecodeOnly(benchmark::State& state) {
    const auto& pieces = Pieces();
    ares::AresResult result;
    for (auto _ : state) {
        for (const auto& piece : pieces) Decode(piece, result);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * Stream().size());
}

void BM_FrameAndDecode(benchmark::State& state) {
    const auto& chunks = Chunks();
    ares::AresResult result;
    for (auto _ : state) {
        ares::MessageCutter cutter;
        for (const auto& chunk : chunks) {
            cutter.Receive(ares::FramingRule::Live, chunk,
                           [&](std::string_view piece) { Decode(piece, result); });
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * Stream().size());
}

BENCHMARK(BM_MemchrScan)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOnly)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnly)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAndDecode)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = ares::bench::InitializeBenchmarks(
            argc, argv, "framing and decoding against a bare memchr scan")) {
        return *status;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto memchr = reporter.MedianSeconds("BM_MemchrScan");
    const auto whole = reporter.MedianSeconds("BM_FrameAndDecode");
    if (!memchr || !whole) {
        PrintNotMeasured("framing and decoding / memchr scan, bytes per second",
                         reporter.WhyMissing(memchr ? "BM_FrameAndDecode" : "BM_MemchrScan"));
        return 0;
    }
    const double bytes = static_cast<double>(Stream().size());
    const double messages = static_cast<double>(kMessages);
    PrintFigure("framing and decoding / memchr scan, bytes per second", 100 * *memchr / *whole, "%",
                Limit::AtLeast, 10);
    PrintInfo("framing and decoding rate", bytes / *whole / 1e6, "MB/s");
    PrintInfo("memchr scan rate", bytes / *memchr / 1e6, "MB/s");
    PrintInfo("framing and decoding, per message", *whole / messages * 1e9, "ns");
    if (const auto frame = reporter.MedianSeconds("BM_FrameOnly")) {
        PrintInfo("  of which framing (cutting at EOT, pending text)", *frame / messages * 1e9,
                  "ns");
    }
    if (const auto decode = reporter.MedianSeconds("BM_DecodeOnly")) {
        PrintInfo("  of which decoding (fields of the current result)", *decode / messages * 1e9,
                  "ns");
    }
    return 0;
}
