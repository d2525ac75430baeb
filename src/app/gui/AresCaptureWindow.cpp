#include "app/gui/AresCaptureWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include "app/gui/Fonts.h"
#include "app/gui/ProgramIcon.h"
#include "dialogs/Twips.h"
#include "frontend/Operator.h"
#include "platform/SerialControl.h"
#include "store/ResultsStore.h"
#include "util/CodePage1252.h"

namespace ares {
namespace {

QString Shown(const std::string& bytes) {
    // Console bytes are single-byte characters of the Windows code page.
    return QString::fromStdString(Cp1252ToUtf8(bytes));
}

constexpr int kRowTop = 1200;
constexpr int kRowPitch = 360;
constexpr int kRowHeight = 255;

}  // namespace

AresCaptureWindow::AresCaptureWindow(const DriveMap& drives, std::unique_ptr<ResultsStore> store,
                                     std::unique_ptr<SerialControl> comm, Operator& op,
                                     ProgramLifetime& lifetime, LineSettingsMemory* lineMemory)
    : m_store(std::move(store)), m_comm(std::move(comm)), m_op(op) {
    BuildControls();
    m_board.SetObserver(this);
    m_session = std::make_unique<CaptureSession>(
        CapturePeers{drives, *m_store, *m_comm, op, m_board, static_cast<PollTimer&>(*this),
                     lifetime, lineMemory, static_cast<ReplayProgress*>(this)});

    // The tick runs from an event of its own, not inside the timer's: Qt does not deliver a
    // timer's event again while its handler is still running, so a report box shown by the
    // poll would hold every later poll until the operator closed it, and a console sending
    // into a full port buffer loses bytes. Posted, the next ticks run inside the box's loop
    // as they run inside any other box.
    connect(&m_timer1, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { m_session->PollTick(); }, Qt::QueuedConnection);
    });
    connect(DB_Clear, &QPushButton::clicked, this, [this] { m_session->ClearDatabase(); });
    connect(Go_online, &QPushButton::clicked, this, [this] { m_session->GoOnline(); });
    connect(Go_offline, &QPushButton::clicked, this, [this] { m_session->GoOffline(); });
    connect(End_Session, &QPushButton::clicked, this, [this] { m_session->EndSession(); });
    connect(Debug_ARES, &QPushButton::clicked, this, [this] { m_session->ReplayLog(); });
    connect(Com_Port, &QPushButton::clicked, this, [this] { m_session->ChangeComPort(); });
    connect(CaptureComs, &QPushButton::clicked, this, [this] { m_session->StartRawCapture(); });
    connect(Line_Settings, &QPushButton::clicked, this,
            [this] { m_session->ChangeLineSettings(); });
}

AresCaptureWindow::~AresCaptureWindow() {
    m_timer1.stop();
    m_board.SetObserver(nullptr);
}

void AresCaptureWindow::BuildControls() {
    setObjectName("Ares_Capture");
    setWindowTitle(LaneBoardModel::kDesignCaption);
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The window of old was 7575 high; the row for the line settings is added at the foot.
    resize(TwipsSize(*this, 5640, 8175));

    const auto button = [this](const char* name, const char* caption, int l, int t, int w, int h) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(TwipsRect(*this, l, t, w, h));
        b->setAutoDefault(false);  // no button is the default
        return b;
    };
    const auto label = [this](const char* name, const char* caption, int l, int t, int w, int h) {
        auto* lbl = new QLabel(caption, this);
        lbl->setObjectName(name);
        lbl->setGeometry(TwipsRect(*this, l, t, w, h));
        lbl->setFont(BoardFont());
        lbl->setTextFormat(Qt::PlainText);
        return lbl;
    };

    // Created in tab order, which is also the keyboard focus order of the buttons.
    DB_Clear = button("DB_Clear", "Clear Database", 120, 5520, 5415, 495);
    Go_online = button("Go_online", "Go Online", 120, 120, 2535, 495);
    Go_offline = button("Go_offline", "Go Offline", 3000, 120, 2535, 495);
    End_Session = button("End_Session", "End", 120, 6120, 5415, 495);
    for (int i = 0; i < LaneBoardModel::kRows; ++i) {
        const int top = kRowTop + kRowPitch * i;
        D_lane_no[i] = label("D_lane_no", "Lane", 120, top, 735, kRowHeight);
        d_time[i] = label("d_time", "Time", 1200, top, 2295, kRowHeight);
        d_pos[i] = label("d_pos", "Position", 4680, top, 855, kRowHeight);
        d_lap[i] = label("d_lap", "Laps", 3720, top, 855, kRowHeight);
    }
    d_event = label("d_event", "Event", 120, 720, 2535, 255);
    d_heat = label("d_heat", "Heat", 3000, 720, 2535, 255);
    Debug_ARES = button("Debug_ARES", "Debug", 1920, 4920, 1695, 495);
    Com_Port = button("Com_Port", "Change Com Port", 120, 4920, 1695, 495);
    CaptureComs = button("CaptureComs", "CaptureComs", 3720, 4920, 1815, 495);
    Commsrecd = new QLabel(this);
    Commsrecd->setObjectName("Commsrecd");
    Commsrecd->setGeometry(TwipsRect(*this, 120, 6720, 5415, 735));
    Commsrecd->setTextFormat(Qt::PlainText);
    Commsrecd->setWordWrap(true);
    Commsrecd->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Line_Settings = button("Line_Settings", "Line Settings", 120, 7560, 5415, 495);
    Replay_Progress = new QProgressBar(this);
    Replay_Progress->setObjectName("Replay_Progress");
    Replay_Progress->setGeometry(TwipsRect(*this, 120, 6720, 5415, 255));
    Replay_Progress->setRange(0, 100);
    Replay_Progress->setFormat("Replaying the log: %p%");
    Replay_Progress->hide();

    setTabOrder(DB_Clear, Go_online);
    setTabOrder(Go_online, Go_offline);
    setTabOrder(Go_offline, End_Session);
    setTabOrder(End_Session, Debug_ARES);
    setTabOrder(Debug_ARES, Com_Port);
    setTabOrder(Com_Port, CaptureComs);
    setTabOrder(CaptureComs, Line_Settings);
}

void AresCaptureWindow::Load(const std::string& databasePath, const std::string& meetCode,
                             const std::string& lineSettings) {
    try {
        m_session->SetLineSettings(lineSettings);
    } catch (const std::exception& refusal) {
        // The set-up checked them; a control that cannot take them says why, and the
        // default stays.
        m_op.ShowMessage(refusal.what());
    }
    m_session->Load(databasePath, meetCode);
}

void AresCaptureWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    DB_Clear->setFocus(Qt::OtherFocusReason);
}

void AresCaptureWindow::keyPressEvent(QKeyEvent* event) {
    // The window has no cancel button: Esc does not close it (QDialog would). The title
    // bar's close button still does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AresCaptureWindow::ShowRow(int row) {
    D_lane_no[row]->setText(Shown(m_board.LaneText(row)));
    d_time[row]->setText(Shown(m_board.TimeText(row)));
    d_lap[row]->setText(Shown(m_board.LapText(row)));
    d_pos[row]->setText(Shown(m_board.PositionText(row)));
}

void AresCaptureWindow::LaneShown(int row) {
    ShowRow(row);
}

void AresCaptureWindow::RaceStarted() {
    d_event->setText(Shown(m_board.EventHeading()));
    d_heat->setText(Shown(m_board.HeatHeading()));
    for (int row = 0; row < LaneBoardModel::kRows; ++row) ShowRow(row);
}

void AresCaptureWindow::RawTextShown() {
    Commsrecd->setText(Shown(m_board.RawText()));
}

void AresCaptureWindow::CaptionChanged() {
    setWindowTitle(Shown(m_board.Caption()));
}

void AresCaptureWindow::LineReplayed(uint64_t bytesDone, uint64_t bytesInAll) {
    // Repainted at each whole percent, and at least every 100 ms while a long line or a slow
    // database holds the replay: the window stays alive without slowing a replay of many
    // short lines.
    constexpr qint64 kRepaintAtLeastEveryMs = 100;
    const int percent =
        bytesInAll > 0 ? static_cast<int>(std::min(bytesDone, bytesInAll) * 100 / bytesInAll) : 0;
    if (m_sinceRepaint.isValid() && percent == m_percentShown &&
        m_sinceRepaint.elapsed() < kRepaintAtLeastEveryMs) {
        return;
    }
    m_sinceRepaint.start();
    m_percentShown = percent;
    if (!Replay_Progress->isVisible()) Replay_Progress->show();
    Replay_Progress->setValue(percent);
    // Paints the board and the bar; clicks and keys wait for the replay's end, so that no
    // command runs in the middle of it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void AresCaptureWindow::ReplayEnded() {
    Replay_Progress->hide();
    Replay_Progress->reset();
    m_sinceRepaint.invalidate();
    m_percentShown = -1;
}

void AresCaptureWindow::SetInterval(int milliseconds) {
    m_interval = milliseconds;
    SetEnabled(m_enabled);
}

void AresCaptureWindow::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_enabled && m_interval > 0) {
        if (!m_timer1.isActive() || m_timer1.interval() != m_interval) m_timer1.start(m_interval);
    } else {
        m_timer1.stop();
    }
}

}  // namespace ares
