// Framing and decoding throughput of a long console stream, cut into chunks the size the
// poll reads at 9600 baud (about 480 bytes), against a plain memchr scan for EOT.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/Framing.h"

namespace {

using namespace std::string_literals;

std::vector<std::string> MakeChunks(size_t messages, size_t chunkSize) {
    const std::string heading = "\x01\x02\x08MIT\xff\x03\x00\x01 12 3   1\x04"s;
    const std::string lane = "\x01\x02\x08\n4 2\x02    1:02.37 \x04"s;
    std::string stream;
    for (size_t i = 0; i < messages; ++i) stream += (i % 11 == 0) ? heading : lane;
    std::vector<std::string> chunks;
    for (size_t at = 0; at < stream.size(); at += chunkSize) chunks.push_back(stream.substr(at, chunkSize));
    return chunks;
}

size_t TotalBytes(const std::vector<std::string>& chunks) {
    size_t total = 0;
    for (const auto& c : chunks) total += c.size();
    return total;
}

void BM_MemchrScan(benchmark::State& state) {
    const auto chunks = MakeChunks(100000, static_cast<size_t>(state.range(0)));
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
    state.SetBytesProcessed(state.iterations() * TotalBytes(chunks));
}

void BM_FrameAndDecode(benchmark::State& state) {
    const auto chunks = MakeChunks(100000, static_cast<size_t>(state.range(0)));
    ares::SplitPieces pieces;
    ares::AresResult result;
    for (auto _ : state) {
        std::string pending;
        size_t decoded = 0;
        for (const auto& chunk : chunks) {
            ares::Frame_Received(ares::FramingRule::Live, pending, chunk, pieces,
                                 [&](const std::string& piece) {
                                     switch (ares::Kind_Of_Message(piece)) {
                                         case ares::MessageKind::Heading:
                                             ares::Decode_Heading(piece, result);
                                             break;
                                         case ares::MessageKind::Lane:
                                             ares::Decode_Lane(piece, result);
                                             break;
                                         case ares::MessageKind::Other:
                                             break;
                                     }
                                     ++decoded;
                                 });
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(chunks));
}

BENCHMARK(BM_MemchrScan)->Arg(480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAndDecode)->Arg(480)->Unit(benchmark::kMillisecond);

}  // namespace
