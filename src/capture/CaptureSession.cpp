#include "capture/CaptureSession.h"

#include <exception>
#include <optional>

#include "capture/CommsLog.h"
#include "capture/Framing.h"
#include "capture/LaneBoard.h"
#include "capture/LogLineReader.h"
#include "capture/NumericValue.h"
#include "capture/Operator.h"
#include "capture/PollTimer.h"
#include "capture/ProgramLifetime.h"
#include "platform/SerialControl.h"
#include "store/ResultsStore.h"

namespace ares {
namespace {

// Thrown inside a handler that finds the program ended while it waited for the operator:
// the handler stops without a word.
struct ProgramAlreadyEnded {};

// Resets a flag however the scope is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

TimeRow RowOf(const AresResult& result, std::optional<std::string> meetCode) {
    TimeRow row;
    row.Meet_code = std::move(meetCode);
    row.message_type = result.message_type;
    row.Kind_of_time = result.Kind_of_time;
    row.time_type = result.time_type;
    row.Event_number = Numeric_Value(result.Event_number_text);
    row.Heat_number = Numeric_Value(result.Heat_number_text);
    row.Lane_number = Numeric_Value(result.Lane_number_text);
    row.current_lap = Numeric_Value(result.current_lap_text);
    row.Lane_time = result.Lane_time;
    row.Position = result.Position;
    return row;
}

}  // namespace

std::string Format_Hash(int value) { return value == 0 ? std::string() : std::to_string(value); }

std::string Describe_Undecodable(const std::string& piece) {
    std::string text = piece + " <> ";
    for (unsigned char c : piece) text += " " + std::to_string(static_cast<int>(c));
    return text;
}

CaptureSession::CaptureSession(const CapturePeers& peers) : m_peers(peers) {}

CaptureSession::~CaptureSession() = default;

int16_t CaptureSession::Log_File_No() const { return m_log ? 1 : 0; }

template <typename Body>
void CaptureSession::Handle(Body&& body) {
    if (m_ended || m_failing) return;
    try {
        body();
    } catch (const ProgramAlreadyEnded&) {
        // ended while this handler waited; nothing more to do
    } catch (const std::exception& failure) {
        Fail(failure.what());
    }
}

void CaptureSession::Fail(const std::string& text) {
    // Ticks keep arriving while the operator reads the error; they must not pile further
    // failures on top of this one.
    m_failing = true;
    try {
        m_peers.op.ShowMessage(text);
    } catch (...) {
        // the program ends whatever the box did
    }
    EndProgram(1);
}

void CaptureSession::EndProgram(int exitStatus) {
    if (m_ended) return;
    m_ended = true;
    // Open files are closed and the port released as the program ends.
    m_log.reset();
    try {
        m_peers.comm.SetPortOpen(false);
    } catch (...) {
    }
    try {
        m_peers.timer.SetEnabled(false);
    } catch (...) {
    }
    m_peers.lifetime.EndProgram(exitStatus);
}

void CaptureSession::ContinueAfterOperator() const {
    if (m_ended) throw ProgramAlreadyEnded{};
}

void CaptureSession::Message(const std::string& text) {
    m_peers.op.ShowMessage(text);
    ContinueAfterOperator();
}

void CaptureSession::UpdateCaption() {
    m_peers.board.SetCaption(kCaptionPrefix + Format_Hash(m_portNumber));
}

void CaptureSession::Load(const std::string& Database_Path, const std::string& Current_Meet_Code) {
    Handle([&] {
        m_portNumber = 1;
        UpdateCaption();
        Message(Database_Path);
        m_peers.store.Open_Results_DB(Database_Path);
        m_sessionMeetCode = Current_Meet_Code;
    });
}

void CaptureSession::Com_Port_Click() {
    Handle([&] {
        const std::string answer = m_peers.op.InputBox("Enter com port number");
        ContinueAfterOperator();
        const auto port = Round_To_Int16(Numeric_Value(answer));
        if (!port) {
            // The port number is a 16-bit integer; keep the old one rather than guess.
            Message("There is no COM port " + answer + ". The port stays COM" +
                    Format_Hash(m_portNumber) + ".");
            return;
        }
        m_portNumber = *port;
        UpdateCaption();
    });
}

void CaptureSession::OpenCommsLog(const char* windowsPath) {
    m_log.reset();  // a log still open from an earlier session is closed, not leaked
    m_log = std::make_unique<CommsLog>(m_peers.drives, windowsPath);
}

void CaptureSession::OpenSerialLink() {
    m_pendingText.clear();
    Message("Opening COM" + Format_Hash(m_portNumber) + " Settings 9600 N 8 1");
    SerialControl& comm = m_peers.comm;
    // A session started while the port is open starts over on the current port number.
    if (comm.PortOpen()) comm.SetPortOpen(false);
    comm.SetCommPort(m_portNumber);
    comm.SetSettings(kSerialSettings);
    comm.SetInputLen(0);
    comm.SetPortOpen(true);
    m_peers.timer.SetInterval(kPollIntervalMs);
    m_peers.timer.SetEnabled(true);
}

void CaptureSession::Go_online_Click() {
    Handle([&] {
        const int16_t logAnswer = m_peers.op.AskYesNo("Create communications log file?");
        ContinueAfterOperator();
        if (logAnswer == -1) {
            OpenCommsLog(kOnlineLogPath);
        } else {
            m_log.reset();
        }
        const int16_t storeAnswer = m_peers.op.AskYesNo("Create results database?");
        ContinueAfterOperator();
        m_storeTimes = storeAnswer != 0 ? -1 : 0;
        if (m_storeTimes == -1) m_peers.store.Open_Time_Record();
        OpenSerialLink();
        m_rawCapture = 0;
    });
}

void CaptureSession::CaptureComs_Click() {
    Handle([&] {
        OpenCommsLog(kRawLogPath);
        OpenSerialLink();
        m_rawCapture = -1;
    });
}

void CaptureSession::Go_offline_Click() {
    Handle([&] {
        if (m_peers.comm.PortOpen()) m_peers.comm.SetPortOpen(false);
        if (m_storeTimes == -1 && m_peers.store.Results_RS_Open()) {
            m_peers.store.Close_Time_Record();
        }
        m_log.reset();
    });
}

void CaptureSession::DB_Clear_Click() {
    Handle([&] {
        // The clear uses the Time_Record handle of a storing session and leaves it closed;
        // open it again so that the session goes on storing the times that follow.
        const bool wasStoring = m_storeTimes == -1 && m_peers.store.Results_RS_Open();
        m_peers.store.Clear_Time_Record();
        if (wasStoring) m_peers.store.Open_Time_Record();
    });
}

void CaptureSession::End_Session_Click() {
    Handle([&] {
        if (m_peers.store.Results_DB_Open()) m_peers.store.Close_Results_DB();
        EndProgram(0);
    });
}

void CaptureSession::Set_Store_Times(bool store) { m_storeTimes = store ? -1 : 0; }

void CaptureSession::Timer1_Tick() {
    // The replay owns the shared decoding state until it ends; bytes wait in the port.
    if (m_replaying) return;
    Handle([&] {
        SerialControl& comm = m_peers.comm;
        if (comm.InBufferCount() == 0) return;
        comm.SetInputLen(0);
        const std::string chunk = comm.Input();
        if (chunk.empty()) return;
        if (m_log) m_log->WriteDataLine(chunk);
        if (m_rawCapture == -1) {
            m_peers.board.ShowRawText(chunk);
            return;
        }
        Frame_Received(FramingRule::Live, m_pendingText, chunk, m_splitPieces,
                       [this](const std::string& piece) { HandleLivePiece(piece); });
    });
}

void CaptureSession::HandleLivePiece(const std::string& piece) {
    switch (Kind_Of_Message(piece)) {
        case MessageKind::Heading:
            Decode_Heading(piece, m_aresResult);
            if (Is_Start_Of_Heat(m_aresResult) && m_storeTimes == -1) {
                m_peers.store.Clear_Heat_Times(Numeric_Value(m_aresResult.Event_number_text),
                                               Numeric_Value(m_aresResult.Heat_number_text),
                                               m_sessionMeetCode);
            }
            break;
        case MessageKind::Lane:
            Decode_Lane(piece, m_aresResult);
            if (m_storeTimes == -1) {
                m_peers.store.Append_Time(RowOf(m_aresResult, m_sessionMeetCode));
            }
            if (Is_Start_Of_Heat(m_aresResult)) {
                m_peers.board.StartNewRace(m_aresResult.Event_number_text,
                                           m_aresResult.Heat_number_text);
            } else if (!Is_No_Time(m_aresResult.Lane_time)) {
                m_peers.board.ShowLaneResult(m_aresResult.Lane_number_text,
                                             m_aresResult.current_lap_text,
                                             m_aresResult.Position, m_aresResult.Lane_time);
            }
            break;
        case MessageKind::Other:
            break;  // skipped without a word; it is in the log
    }
}

void CaptureSession::Debug_ARES_Click() {
    Handle([&] {
        const std::string path = m_peers.op.PickFile("Locate ARES comms log file");
        ContinueAfterOperator();
        if (path.empty()) {
            Message("No Database selected");
            return;
        }
        FlagScope replaying(m_replaying);
        m_pendingText.clear();
        // Store_Times outlives the session that set it; after a go-offline the table is
        // closed, so open it rather than lose the replayed times.
        if (m_storeTimes == -1 && !m_peers.store.Results_RS_Open()) {
            m_peers.store.Open_Time_Record();
        }
        ReplayFile(path);
        EndProgram(0);
    });
}

void CaptureSession::ReplayFile(const std::string& windowsPath) {
    LogLineReader reader(m_peers.drives, windowsPath);
    std::string line;
    while (reader.ReadLine(line)) {
        Frame_Received(FramingRule::Replay, m_pendingText, line, m_splitPieces,
                       [this](const std::string& piece) { HandleReplayPiece(piece); });
    }
}

void CaptureSession::HandleReplayPiece(const std::string& piece) {
    switch (Kind_Of_Message(piece)) {
        case MessageKind::Heading:
            Decode_Heading(piece, m_aresResult);
            if (Is_Start_Of_Heat(m_aresResult) && m_storeTimes == -1) {
                Message("halt");
                m_peers.store.Clear_Heat_Times(Numeric_Value(m_aresResult.Event_number_text),
                                               Numeric_Value(m_aresResult.Heat_number_text),
                                               std::nullopt);
            }
            break;
        case MessageKind::Lane:
            Decode_Lane(piece, m_aresResult);
            if (m_storeTimes == -1) {
                m_peers.store.Append_Time(RowOf(m_aresResult, std::nullopt));
            }
            if (Is_Start_Of_Heat(m_aresResult)) {
                m_peers.board.StartNewRace(m_aresResult.Event_number_text,
                                           m_aresResult.Heat_number_text);
            } else {
                m_peers.board.ShowLaneResult(m_aresResult.Lane_number_text,
                                             m_aresResult.current_lap_text,
                                             m_aresResult.Position, m_aresResult.Lane_time);
            }
            break;
        case MessageKind::Other:
            if (!piece.empty()) Message(Describe_Undecodable(piece));
            break;
    }
}

}  // namespace ares
