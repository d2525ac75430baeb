#include "capture/ConsoleTrafficJudge.h"

#include <bit>

#include "capture/AresMessage.h"

namespace ares {
namespace {

// Three seconds at 115200 baud; a console at 9600 fills a tenth of it.
constexpr size_t kMostBytesKept = 64 * 1024;

bool IsConsoleMessage(const ReceivedPiece& piece) {
    switch (piece.kind) {
        case MessageKind::KeepAlive:
            return true;
        case MessageKind::Heading:
        case MessageKind::Lane:
            // By its length alone any piece of noise can be one; the console's open with
            // SOH STX BS.
            return piece.message.starts_with(kMessageStart);
        case MessageKind::Other:
            return false;
    }
    return false;
}

}  // namespace

void ConsoleTrafficJudge::Hear(std::string_view bytes) {
    m_bytesHeard += bytes.size();
    const size_t room = kMostBytesKept - m_bytes.size();
    m_bytes.append(bytes.substr(0, room));
}

ConsoleTrafficJudge::EighthBit ConsoleTrafficJudge::JudgeEighthBit() const {
    size_t high = 0;
    size_t even = 0;
    for (const unsigned char b : m_bytes) {
        if (b >= 0x80) ++high;
        if (std::popcount(b) % 2 == 0) ++even;
    }
    const size_t all = m_bytes.size();
    if (high == 0) return EighthBit::Data;
    // As the line watch: a little noise on the line is allowed for.
    const auto nearlyAll = [all](size_t count) { return count * 100 >= all * 98; };
    if (nearlyAll(even)) return EighthBit::EvenParity;
    if (nearlyAll(all - even)) return EighthBit::OddParity;
    if (nearlyAll(high)) return EighthBit::StopBit;
    return EighthBit::Data;
}

TrafficHeard ConsoleTrafficJudge::Count(EighthBit eighth) const {
    std::string line = m_bytes;
    if (eighth != EighthBit::Data) {
        for (char& c : line) c &= 0x7f;
    }
    TrafficHeard heard;
    heard.bytes = m_bytesHeard;
    const std::string_view all(line);
    bool first = true;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find(kTerminator, at);
        if (end == std::string_view::npos) break;  // the last piece is unfinished
        const ReceivedPiece piece = ReadPiece(all.substr(at, end + 1 - at));
        if (IsConsoleMessage(piece)) {
            if (piece.kind == MessageKind::KeepAlive) {
                ++heard.keepAlives;
            } else {
                ++heard.results;
            }
        } else if (!first) {
            // The first piece may be the tail of a message the listen began in the middle of.
            ++heard.otherPieces;
        }
        first = false;
        at = end + 1;
    }
    return heard;
}

std::optional<LineSettings> ConsoleTrafficJudge::ConsoleSettings() const {
    const EighthBit eighth = JudgeEighthBit();
    const TrafficHeard heard = Count(eighth);
    if (heard.ConsoleMessages() == 0 || heard.otherPieces > heard.ConsoleMessages()) {
        return std::nullopt;
    }
    LineSettings settings = m_listenedAt;
    if (eighth != EighthBit::Data) {
        settings.dataBits = 7;
        settings.stopBits = 1;
        settings.parity = eighth == EighthBit::EvenParity  ? Parity::Even
                          : eighth == EighthBit::OddParity ? Parity::Odd
                                                           : Parity::None;
    }
    return settings;
}

bool ConsoleTrafficJudge::Sure() const {
    return ConsoleSettings().has_value() && Heard().ConsoleMessages() >= kMessagesToBeSure;
}

TrafficHeard ConsoleTrafficJudge::Heard() const {
    return Count(JudgeEighthBit());
}

}  // namespace ares
