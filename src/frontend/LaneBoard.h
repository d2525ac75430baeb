#pragma once

#include <string>

namespace ares {

// The capture window's display operations: the ten-lane board, its two headings, the raw
// text strip and the window caption.
class LaneBoard {
public:
    virtual ~LaneBoard() = default;

    // Shows one result in the row of its lane (the lane text's value, rounded); a lane
    // outside 0 to 9 has no row and leaves the board unchanged. Texts are shown as received.
    virtual void ShowLaneResult(const std::string& lane, const std::string& lap,
                                const std::string& position, const std::string& time) = 0;

    // "Event: " and "Heat: " headings with the texts, then every lane label emptied.
    virtual void StartNewRace(const std::string& event, const std::string& heat) = 0;

    // The raw-text strip shows this text alone.
    virtual void ShowRawText(const std::string& text) = 0;

    virtual void SetCaption(const std::string& caption) = 0;
};

}  // namespace ares
