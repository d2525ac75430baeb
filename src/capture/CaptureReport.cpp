#include "capture/CaptureReport.h"

#include "platform/LineSettings.h"
#include "util/CodePage1252.h"

namespace ares {

std::string DescribeTrouble(const PollTrouble& trouble, const TroubleSetting& setting) {
    std::string text = trouble.logFailure +
                       "\nThe communications log is closed; it keeps every line written before "
                       "this failure. Capture goes on without a log.";
    if (!setting.rawCapture) {
        text += setting.storeTimes ? " The times go on being stored in the results database."
                                   : " The times are not being stored either: from now on they "
                                     "are shown on the lane board only.";
    }
    return text;
}

std::string DescribeWaiting(const CaptureStatus& status) {
    const auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text;
    if (status.timesWaiting > 0 || status.heatClearsWaiting == 0) {
        text = count(status.timesWaiting, "time", "times");
    }
    if (status.heatClearsWaiting > 0) {
        if (!text.empty()) text += " and ";
        text += count(status.heatClearsWaiting, "heat clear", "heat clears");
    }
    return text;
}

namespace {

// The verb for what DescribeWaiting counts: one write, or more.
std::string Verb(const CaptureStatus& status, const char* one, const char* many) {
    return status.timesWaiting + status.heatClearsWaiting == 1 ? one : many;
}

bool AnythingWaits(const CaptureStatus& status) {
    return status.timesWaiting + status.heatClearsWaiting > 0;
}

std::string InMemoryOnly(const CaptureStatus& status) {
    if (status.notOnDisk == 0) return std::string();
    return " The journal cannot be written (" + status.journalWords +
           "): " + std::to_string(status.notOnDisk) + " of them are kept in memory only.";
}

const char* const kGoOnlineStoring = "go online and answer Yes to \"Create results database?\"";

}  // namespace

std::string DescribeStoringStopped(const CaptureStatus& status) {
    return status.databaseWords +
           "\nStoring has stopped: the results database cannot take times as it is. The " +
           DescribeWaiting(status) + " not stored " + Verb(status, "is", "are") + " kept in " +
           status.journalPath +
           ", and so are the times that follow. Go offline, put the database right and " +
           kGoOnlineStoring + " again: what waits is stored first.";
}

std::string DescribeJournalFailure(const CaptureStatus& status) {
    return status.journalWords + "\n" + DescribeWaiting(status) +
           " waiting for the results database " + Verb(status, "is", "are") +
           " kept in memory only until the journal can be written again; should the program "
           "end before, the communications log is the only record. Nothing waiting is sent to "
           "the database meanwhile.";
}

std::string DescribeEarlierWaiting(const CaptureStatus& status) {
    return DescribeWaiting(status) + " from an earlier session " + Verb(status, "waits", "wait") +
           " for this results database in " + status.journalPath + ". " +
           Verb(status, "It is", "They are") + " stored first when you " + kGoOnlineStoring + ".";
}

std::string DescribeEarlierStored(const CaptureStatus& stored) {
    return "The " + DescribeWaiting(stored) +
           " of an earlier session that waited for the results database " +
           Verb(stored, "is", "are") + " stored now.";
}

std::string DescribeWaitingAtClose(const CaptureStatus& status, bool ending) {
    std::string text = DescribeWaiting(status) + " still " + Verb(status, "waits", "wait") +
                       " for the results database";
    if (!status.databaseWords.empty()) text += " (" + status.databaseWords + ")";
    text += ". " + Verb(status, "It is", "They are") + " kept in " + status.journalPath +
            " and stored first when you next go online with this database and answer Yes to "
            "\"Create results database?\".";
    if (status.notOnDisk > 0) {
        text += " " + std::to_string(status.notOnDisk) +
                " of them could not be written to the journal (" + status.journalWords + ")" +
                (ending ? ": they are lost as the program ends, and are only in the "
                          "communications log."
                        : ": they are kept in memory only while the program runs.");
    }
    return text;
}

std::string DescribeClearedWithTheTable(const CaptureStatus& status) {
    return "The " + DescribeWaiting(status) +
           " that waited for the results database went with the rows the clear deleted, having "
           "come before it. The communications log still holds " +
           Verb(status, "it", "them") + ".";
}

std::string DescribeSuspicion(LineSuspicion suspicion, const LineSettingsWatch& watch,
                              int16_t portNumber, const LineSettings& lineSettings, bool logOpen) {
    LineSettings advice = lineSettings;
    advice.dataBits = 7;
    std::string text = "COM" + FormatWholeNumber(portNumber) + " has received " +
                       std::to_string(watch.BytesSeen()) + " bytes at " + lineSettings.Text();
    if (suspicion == LineSuspicion::SevenBitsEvenParity) {
        advice.parity = Parity::Even;
        text += " and not one message end (code 4), but " +
                std::to_string(watch.ParityTerminators()) +
                " bytes of code 132: a message end with a parity bit. The console seems to send "
                "7 data bits with even parity, and at these settings nothing it sends can be "
                "decoded or stored.";
    } else {
        advice.parity = Parity::Odd;
        text += ", " + std::to_string(watch.HighBytes()) +
                " of them with the eighth bit set. The console seems to send 7 data bits with "
                "odd parity, and at these settings the texts it sends are garbled.";
    }
    const std::string settings = advice.Text();
    text += "\nPress \"Line Settings\" and enter " + settings +
            " (on the command line: capture --line " + settings + ").";
    if (logOpen) text += " Everything received so far is in the communications log.";
    return text;
}

std::string DescribeUndecodable(std::string_view piece) {
    std::string text = Cp1252ToVisibleUtf8(piece) + " <> ";
    for (unsigned char c : piece) text.append(" ").append(std::to_string(static_cast<int>(c)));
    return text;
}

std::string DescribeLineNoise(std::string_view noise) {
    return "Line noise before a message: " + DescribeUndecodable(noise);
}

std::string DescribeLaneWithoutHeading(std::string_view piece) {
    return "Lane message without its heading, not stored: " + DescribeUndecodable(piece);
}

std::string DescribeCaptureStatus(const CaptureStatus& status) {
    std::string text;
    if (AnythingWaits(status)) {
        const std::string waiting = DescribeWaiting(status) + " " + Verb(status, "waits", "wait");
        if (!status.storing) {
            text = waiting + " for the results database in " + status.journalPath +
                   ", to be stored when you " + kGoOnlineStoring + ".";
        } else if (status.storingStopped) {
            text = "Storing has stopped: " + status.databaseWords + ". " + waiting + " in " +
                   status.journalPath + "; go online again to store " + Verb(status, "it", "them") +
                   " once this is put right.";
        } else {
            text = waiting + " for the results database";
            if (!status.databaseWords.empty()) text += ": " + status.databaseWords;
            text += ". " + Verb(status, "It is", "They are") + " kept in " + status.journalPath +
                    " and tried again.";
        }
        text += InMemoryOnly(status);
    } else if (!status.journalWords.empty()) {
        text = status.journalWords + ".";
    }
    if (status.lanesWithoutHeading > 0) {
        if (!text.empty()) text += " ";
        text += "Lane messages without their heading, not stored: " +
                std::to_string(status.lanesWithoutHeading) +
                " (they are in the communications log).";
    }
    return text;
}

std::string FormatWholeNumber(int value) {
    return value == 0 ? std::string() : std::to_string(value);
}

std::string SpokenSettings(const LineSettings& settings) {
    std::string text = settings.Text();
    for (char& c : text) {
        if (c == ',') c = ' ';
    }
    return text;
}

}  // namespace ares
