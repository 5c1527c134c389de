// What morrow-warp prints about a move: one line (or one JSON object) with its epipole and window,
// and how often each message occurred.
#pragma once

#include "image/ViewImage.h"

#include <vector>

struct MoveSummary {
    int nZone;
    double dW;
    int nEx, nEy;
    bool bDegenerate;
    int nWidth, nHeight, nXOff, nYOff;
    bool bCut;
};

// JSON: the whole summary with the messages on one line. Text: "Zone: ... W Value: ..." alone;
// the caller prints the message counts after whatever else it has to say.
void PrintMoveLine(const MoveSummary& summary, const std::vector<WarpReport::Message>& messages,
                   bool bJson);

// On stderr, one line per message that was shown once but may have occurred more often.
void PrintMessageCounts(const std::vector<WarpReport::Message>& messages);
