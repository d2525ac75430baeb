// Framing and decoding of an arbitrary byte stream cut into arbitrary chunks, under both the
// live rule and the replay rule. Where the stream breaks must not matter: the pieces handled,
// in order, followed by what is left pending, are the stream itself, and every handled piece
// is exactly what cutting the whole stream at each EOT gives.
//
// Input: one byte of options, one byte per chunk length (as many as the options say), then
// the stream. Option bit 0 picks the replay rule; bit 1 repeats the stream until it holds
// more than 1,000 messages and delivers it in one chunk, as after a long stall.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/MessageCutter.h"
#include "fuzz/FuzzSupport.h"
#include "util/NumericValue.h"

using namespace ares;
using ares::fuzz::Require;

namespace {

// The stream cut at every EOT, each piece keeping its EOT; the unfinished rest apart.
struct WholeStreamCut {
    std::vector<std::string> pieces;
    std::string rest;
};

WholeStreamCut CutWhole(const std::string& stream) {
    WholeStreamCut cut;
    size_t from = 0;
    for (size_t eot = stream.find(kTerminator); eot != std::string::npos;
         eot = stream.find(kTerminator, from)) {
        cut.pieces.push_back(stream.substr(from, eot + 1 - from));
        from = eot + 1;
    }
    cut.rest = stream.substr(from);
    return cut;
}

// The piece read as the console's stream is read: line noise set apart before the first
// SOH STX BS, unless the piece begins with one.
void CheckResync(const std::string& piece, const ReceivedPiece& read) {
    const std::string start("\x01\x02\x08", 3);
    Require(std::string(read.noise) + std::string(read.message) == piece,
            "noise and message make the piece");
    const size_t first = piece.find(start);
    if (first == 0 || first == std::string::npos) {
        Require(read.noise.empty(), "no noise without a message start after the first byte");
    } else {
        Require(read.noise.size() == first, "the noise ends at the first message start");
    }
    const size_t length = read.message.size();
    const MessageKind expected =
        length == 20   ? MessageKind::Heading
        : length == 21 ? MessageKind::Lane
        : length == 7 && read.message.substr(0, 4) == std::string_view("\x01\x12\x39\x14", 4)
            ? MessageKind::KeepAlive
            : MessageKind::Other;
    Require(read.kind == expected, "the message is judged by its length");
}

void Decode(const std::string& piece, AresResult& result) {
    const ReceivedPiece read = ReadPiece(piece);
    CheckResync(piece, read);
    switch (read.kind) {
        case MessageKind::Heading:
            Require(IsValidMessage(piece), "a heading ending in EOT is valid");
            DecodeHeading(read.message, result);
            Require(result.eventText.size() == 3 && result.heatText.size() == 2 &&
                        result.position.size() == 2 && result.kindOfTime.size() == 1,
                    "heading fields keep their widths");
            break;
        case MessageKind::Lane:
            Require(IsValidMessage(piece), "a lane message ending in EOT is valid");
            DecodeLane(read.message, result);
            Require(result.laneTime.size() == 12 && result.lapText.size() == 2 &&
                        result.laneText.size() == 1,
                    "lane fields keep their widths");
            break;
        case MessageKind::KeepAlive:
            Require(IsValidMessage(piece), "a keep-alive is valid");
            return;
        case MessageKind::Other:
            Require(!IsValidMessage(piece), "anything else is not valid");
            return;
    }
    for (const std::string* field :
         {&result.eventText, &result.heatText, &result.laneText, &result.lapText}) {
        Require(!std::isnan(NumericValue(*field)), "a numeric value is a number");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    const uint8_t options = in.Byte();
    const FramingRule rule = (options & 1) != 0 ? FramingRule::Replay : FramingRule::Live;
    const bool stall = (options & 2) != 0;
    std::vector<size_t> chunkSizes;
    for (int count = (options >> 2) & 0x0f; count > 0; --count) chunkSizes.push_back(in.Byte());

    std::string stream = in.Rest();
    if (stall && !stream.empty()) {
        // Enough copies for well over 1,000 pieces when the stream holds an EOT.
        const std::string once = stream;
        while (stream.size() < 24 * 1024) stream += once;
        chunkSizes.assign(1, stream.size());
    }

    // Chunk sizes repeat; a size of 0 is an empty read, which must change nothing.
    if (std::all_of(chunkSizes.begin(), chunkSizes.end(), [](size_t s) { return s == 0; })) {
        chunkSizes.push_back(stream.size());
    }

    MessageCutter cutter;
    std::vector<std::string> handled;
    AresResult result;
    const auto handle = [&](std::string_view piece) {
        handled.emplace_back(piece);
        Decode(handled.back(), result);
    };
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        const size_t take = std::min(chunkSizes[i % chunkSizes.size()], stream.size() - at);
        cutter.Receive(rule, std::string_view(stream).substr(at, take), handle);
        at += take;
    }
    const std::string& pending = cutter.Pending();

    const WholeStreamCut whole = CutWhole(stream);
    std::string joined;
    for (const std::string& piece : handled) joined += piece;
    Require(joined + pending == stream, "handled pieces and the pending text make the stream");
    Require(handled.size() <= whole.pieces.size(), "no more pieces than the stream holds");
    for (size_t i = 0; i < handled.size(); ++i) {
        Require(handled[i] == whole.pieces[i], "each piece is cut at the EOT the stream has");
    }
    if (rule == FramingRule::Live) {
        Require(handled.size() == whole.pieces.size() && pending == whole.rest,
                "live: every finished message is handled, only the unfinished rest waits");
    } else if (!pending.empty() && pending.back() == kTerminator) {
        // The replay holds back a finished last piece that is not a valid message until more
        // text follows it.
        Require(!IsValidMessage(pending) && whole.rest.empty() &&
                    handled.size() + 1 == whole.pieces.size() && pending == whole.pieces.back(),
                "replay: only the last piece, finished but invalid, waits");
    } else {
        Require(handled.size() == whole.pieces.size() && pending == whole.rest,
                "replay: every other finished piece is handled");
    }
    return 0;
}
