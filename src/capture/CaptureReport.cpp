#include "capture/CaptureReport.h"

#include "platform/SerialSettings.h"
#include "util/CodePage1252.h"

namespace ares {
namespace {

std::string WithoutBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// A console field as the operator reads it: its Windows-1252 characters, blanks around it
// dropped, control characters made visible.
std::string Shown(const std::string& field) {
    return Cp1252ToVisibleUtf8(WithoutBlanks(field));
}

}  // namespace

void PollTrouble::AddNotStored(const AresResult& result) {
    if (notStored.size() < kMostTimesListed) notStored.push_back(DescribeLaneTime(result));
    ++notStoredCount;
}

std::string DescribeTrouble(const PollTrouble& trouble, const TroubleSetting& setting) {
    std::string text;
    if (!trouble.logFailure.empty()) {
        text += trouble.logFailure +
                "\nThe communications log is closed; it keeps every line "
                "written before this failure. Capture goes on without a log.";
        if (trouble.storeFailure.empty() && !setting.rawCapture) {
            text += setting.storeTimes ? " The times go on being stored in the results database."
                                       : " The times are not being stored either: from now on they "
                                         "are shown on the lane board only.";
        }
    }
    if (!trouble.storeFailure.empty()) {
        if (!text.empty()) text += "\n\n";
        text += trouble.storeFailure + "\n";
        if (!trouble.heatNotCleared.empty()) {
            text += "The earlier times of " + trouble.heatNotCleared +
                    " may not all have been deleted.\n";
        }
        text +=
            "Storing is switched off: no time is stored until you go online again and answer "
            "Yes to \"Create results database?\". The times stored before stay in the "
            "results database.";
        if (trouble.notStoredCount > 0) {
            text += "\nNot stored, as far as the database answered:";
            for (const std::string& time : trouble.notStored) text += "\n  " + time;
            if (trouble.notStoredCount > trouble.notStored.size()) {
                text += "\n  and " +
                        std::to_string(trouble.notStoredCount - trouble.notStored.size()) + " more";
            }
            if (setting.openLogPath) {
                text += "\nThey are in the communications log " + *setting.openLogPath + ".";
            } else if (!trouble.logFailure.empty()) {
                text += "\nThey are not in the communications log either, as it failed too.";
            } else {
                text +=
                    "\nNo communications log is open: they are only in this message and on "
                    "the lane board.";
            }
        }
    }
    return text;
}

std::string DescribeSuspicion(LineSuspicion suspicion, const LineSettingsWatch& watch,
                              int16_t portNumber, const std::string& lineSettings, bool logOpen) {
    SerialSettings advice = ParseSerialSettings(lineSettings);
    advice.dataBits = 7;
    std::string text = "COM" + FormatWholeNumber(portNumber) + " has received " +
                       std::to_string(watch.BytesSeen()) + " bytes at " + lineSettings;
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
    const std::string settings = FormatSerialSettings(advice);
    text += "\nPress \"Line Settings\" and enter " + settings +
            " (on the command line: capture --line " + settings + ").";
    if (logOpen) text += " Everything received so far is in the communications log.";
    return text;
}

std::string DescribeHeat(const AresResult& result) {
    return "event " + Shown(result.eventText) + " heat " + Shown(result.heatText);
}

std::string DescribeLaneTime(const AresResult& result) {
    return DescribeHeat(result) + " lane " + Shown(result.laneText) + " lap " +
           Shown(result.lapText) + " time " + Shown(result.laneTime);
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
    if (status.lanesWithoutHeading > 0) {
        text += "Lane messages without their heading, not stored: " +
                std::to_string(status.lanesWithoutHeading) +
                " (they are in the communications log).";
    }
    return text;
}

std::string FormatWholeNumber(int value) {
    return value == 0 ? std::string() : std::to_string(value);
}

std::string SpokenSettings(std::string settings) {
    for (char& c : settings) {
        if (c == ',') c = ' ';
    }
    return settings;
}

}  // namespace ares
