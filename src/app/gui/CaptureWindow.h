#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "capture/OperatorDesk.h"
#include "frontend/CaptureStatus.h"
#include "frontend/PollTimer.h"
#include "frontend/ReplayProgress.h"
#include "frontend/WebBoardDisplay.h"
#include "platform/SerialPortList.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ares {

class DriveMap;
class LineSettingsMemory;
class WebBoardMemory;
class WebBoardControl;
class Operator;
class ProgramLifetime;
class ResultsStore;
class SerialControl;

// The capture window: the commands, the lane board and the polling timer. It only shows what
// the capture core decides; every button and tick goes through the operator's desk, which
// asks first, calls one of the core's handlers with the answers and shows what it left.
//
// Its widgets carry object names: the buttons "clearDatabaseButton", "goOnlineButton",
// "goOfflineButton", "endButton", "replayLogButton" ("Debug"), "changeComPortButton",
// "rawCaptureButton" ("CaptureComs"), "lineSettingsButton", "webBoardButton" and
// "findConsoleButton"; the board's "eventLabel",
// "heatLabel" and, row n from 0, "laneNumberLabels[n]", "laneTimeLabels[n]", "lapLabels[n]"
// and "positionLabels[n]"; the received text "rawTextLabel" and the replay's
// "replayProgressBar"; the status line "statusLineLabel" and, while there is something to
// notice, "captureStatusLabel". The timer that runs the poll is "pollTimer".
class CaptureWindow : public QDialog,
                      private LaneBoardObserver,
                      private PollTimer,
                      private ReplayProgress,
                      private WebBoardDisplay,
                      private CaptureStatusDisplay {
    Q_OBJECT

public:
    // The store and the serial control are the window's for its whole life.
    CaptureWindow(const DriveMap& drives, std::unique_ptr<ResultsStore> store,
                  std::unique_ptr<SerialControl> serial, Operator& op, ProgramLifetime& lifetime,
                  LineSettingsMemory* lineMemory = nullptr,
                  WebBoardMemory* webBoardMemory = nullptr);
    ~CaptureWindow() override;

    // Runs the load step with the values the set-up window left.
    // A web board address serves the board to other screens from then on.
    void Load(const std::string& databasePath, const std::string& meetCode,
              const LineSettings& lineSettings = {}, const std::string& webBoard = "");

    CaptureSession& Session() { return *m_session; }
    OperatorDesk& Desk() { return *m_desk; }
    // The serial ports "Find Console" listens on: this machine's unless set.
    void SetSerialPortList(std::function<std::vector<SerialPortInfo>()> list) {
        m_serialPortList = std::move(list);
    }
    const LaneBoardModel& Board() const { return m_board; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    using BoardLabels = std::array<QLabel*, LaneBoardModel::kRows>;

    void LaneShown(int row) override;
    void RaceStarted() override;
    void RawTextShown() override;
    void CaptionChanged() override;
    void SetInterval(int milliseconds) override;
    void SetEnabled(bool enabled) override;
    // The replay runs inside the "Debug" click: the window is repainted from here, user input
    // waits until it has ended.
    void LineReplayed(uint64_t bytesDone, uint64_t bytesInAll) override;
    void ReplayEnded() override;
    void ShowCaptureStatus(const CaptureStatus& status) override;

    void BuildControls();
    // Listens for the console on every port but the session's, then offers what it found.
    void FindConsole();
    void ShowRow(int row);

    QPushButton* m_clearDatabaseButton = nullptr;
    QPushButton* m_goOnlineButton = nullptr;
    QPushButton* m_goOfflineButton = nullptr;
    QPushButton* m_endButton = nullptr;
    QPushButton* m_replayLogButton = nullptr;
    QPushButton* m_changeComPortButton = nullptr;
    QPushButton* m_rawCaptureButton = nullptr;
    QPushButton* m_lineSettingsButton = nullptr;
    QPushButton* m_webBoardButton = nullptr;
    QPushButton* m_findConsoleButton = nullptr;
    QLabel* m_eventLabel = nullptr;
    QLabel* m_heatLabel = nullptr;
    BoardLabels m_laneNumberLabels{};
    BoardLabels m_laneTimeLabels{};
    BoardLabels m_lapLabels{};
    BoardLabels m_positionLabels{};
    QLabel* m_rawTextLabel = nullptr;
    // Over the raw-text strip while a replay runs.
    QProgressBar* m_replayProgressBar = nullptr;
    QLabel* m_captureStatusLabel = nullptr;
    QLabel* m_statusLineLabel = nullptr;

    const DriveMap& m_drives;
    std::function<std::vector<SerialPortInfo>()> m_serialPortList;
    std::unique_ptr<ResultsStore> m_store;
    std::unique_ptr<SerialControl> m_serial;
    Operator& m_op;
    LaneBoardModel m_board;
    QTimer m_pollTimer;
    QElapsedTimer m_sinceRepaint;
    int m_percentShown = -1;
    int m_interval = 0;
    bool m_enabled = true;
    std::unique_ptr<CaptureSession> m_session;
    std::unique_ptr<OperatorDesk> m_desk;
#ifdef ARES_WITH_WEBBOARD
    std::unique_ptr<WebBoardControl> m_webBoard;
#endif

    // The web board's state on its button: its caption and tooltip.
    void ShowWebBoardState(const std::string& state) override;
};

}  // namespace ares
