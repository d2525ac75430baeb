#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "frontend/PollTimer.h"
#include "frontend/ReplayProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ares {

class DriveMap;
class LineSettingsMemory;
class Operator;
class ProgramLifetime;
class ResultsStore;
class SerialControl;

// The capture window: seven commands, the lane board and the polling timer. It only shows
// what the capture core decides; every button calls one of the core's handlers.
class AresCaptureWindow : public QDialog,
                          private LaneBoardObserver,
                          private PollTimer,
                          private ReplayProgress {
    Q_OBJECT

public:
    // The store and the serial control are the window's for its whole life.
    AresCaptureWindow(const DriveMap& drives, std::unique_ptr<ResultsStore> store,
                      std::unique_ptr<SerialControl> comm, Operator& op, ProgramLifetime& lifetime,
                      LineSettingsMemory* lineMemory = nullptr);
    ~AresCaptureWindow() override;

    // Runs the load step with the values the set-up window left.
    void Load(const std::string& databasePath, const std::string& meetCode,
              const std::string& lineSettings = std::string(kDefaultLineSettings));

    CaptureSession& Session() { return *m_session; }
    const LaneBoardModel& Board() const { return m_board; }
    QTimer& Timer1() { return m_timer1; }

    QPushButton* DB_Clear = nullptr;
    QPushButton* Go_online = nullptr;
    QPushButton* Go_offline = nullptr;
    QPushButton* End_Session = nullptr;
    QPushButton* Debug_ARES = nullptr;
    QPushButton* Com_Port = nullptr;
    QPushButton* CaptureComs = nullptr;
    QPushButton* Line_Settings = nullptr;
    QLabel* d_event = nullptr;
    QLabel* d_heat = nullptr;
    std::array<QLabel*, LaneBoardModel::kRows> D_lane_no{};
    std::array<QLabel*, LaneBoardModel::kRows> d_time{};
    std::array<QLabel*, LaneBoardModel::kRows> d_lap{};
    std::array<QLabel*, LaneBoardModel::kRows> d_pos{};
    QLabel* Commsrecd = nullptr;
    // Over the raw-text strip while a replay runs.
    QProgressBar* Replay_Progress = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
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

    void BuildControls();
    void ShowRow(int row);

    std::unique_ptr<ResultsStore> m_store;
    std::unique_ptr<SerialControl> m_comm;
    Operator& m_op;
    LaneBoardModel m_board;
    QTimer m_timer1;
    QElapsedTimer m_sinceRepaint;
    int m_percentShown = -1;
    int m_interval = 0;
    bool m_enabled = true;
    std::unique_ptr<CaptureSession> m_session;
};

}  // namespace ares
