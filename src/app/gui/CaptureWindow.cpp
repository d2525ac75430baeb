#include "app/gui/CaptureWindow.h"

#ifdef ARES_WITH_WEBBOARD
#include "webboard/WebBoardControl.h"
#endif

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include "app/gui/ConsoleSearchDialog.h"
#include "app/gui/Fonts.h"
#include "app/gui/ProgramIcon.h"
#include "capture/CaptureStatusText.h"
#include "capture/ConsoleFinder.h"
#include "capture/ConsoleSearchReport.h"
#include "dialogs/Twips.h"
#include "frontend/Operator.h"
#include "platform/SerialControl.h"
#include "platform/SystemPortListener.h"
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

CaptureWindow::CaptureWindow(const DriveMap& drives, std::unique_ptr<ResultsStore> store,
                             std::unique_ptr<SerialControl> serial, Operator& op,
                             ProgramLifetime& lifetime, LineSettingsMemory* lineMemory,
                             WebBoardMemory* webBoardMemory)
    : m_drives(drives),
      m_serialPortList([&drives] { return ListSerialPorts(drives); }),
      m_store(std::move(store)),
      m_serial(std::move(serial)),
      m_op(op),
      m_pollTimer(this) {
#ifdef ARES_WITH_WEBBOARD
    m_webBoard =
        std::make_unique<WebBoardControl>(op, webBoardMemory, static_cast<WebBoardDisplay*>(this));
#else
    (void)webBoardMemory;
#endif
    BuildControls();
    m_pollTimer.setObjectName("pollTimer");
    m_board.SetObserver(this);
    m_session = std::make_unique<CaptureSession>(
        CapturePeers{drives, *m_store, *m_serial, m_board, static_cast<PollTimer&>(*this),
                     lineMemory, static_cast<CaptureStatusDisplay*>(this)});
    m_desk = std::make_unique<OperatorDesk>(*m_session, op, lifetime,
                                            static_cast<ReplayProgress*>(this));
#ifdef ARES_WITH_WEBBOARD
    m_session->SetWebBoardState("web board: off");
#endif

    // The tick runs from an event of its own, not inside the timer's: Qt does not deliver a
    // timer's event again while its handler is still running, so a report box shown by the
    // poll would hold every later poll until the operator closed it, and a console sending
    // into a full port buffer loses bytes. Posted, the next ticks run inside the box's loop
    // as they run inside any other box. No handler of the core is running then: the desk
    // shows its boxes only once a handler has returned.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_desk->PollTick();
#ifdef ARES_WITH_WEBBOARD
                m_webBoard->Publish(m_board, m_session->Status());
#endif
            },
            Qt::QueuedConnection);
    });
    connect(m_clearDatabaseButton, &QPushButton::clicked, this,
            [this] { m_desk->ClearDatabase(); });
    connect(m_goOnlineButton, &QPushButton::clicked, this, [this] { m_desk->GoOnline(); });
    connect(m_goOfflineButton, &QPushButton::clicked, this, [this] { m_desk->GoOffline(); });
    connect(m_endButton, &QPushButton::clicked, this, [this] { m_desk->EndSession(); });
    connect(m_replayLogButton, &QPushButton::clicked, this, [this] { m_desk->ReplayLog(); });
    connect(m_changeComPortButton, &QPushButton::clicked, this,
            [this] { m_desk->ChangeComPort(); });
    connect(m_rawCaptureButton, &QPushButton::clicked, this, [this] { m_desk->StartRawCapture(); });
    connect(m_lineSettingsButton, &QPushButton::clicked, this,
            [this] { m_desk->ChangeLineSettings(); });
    connect(m_findConsoleButton, &QPushButton::clicked, this, [this] { FindConsole(); });
    connect(m_webBoardButton, &QPushButton::clicked, this, [this] {
#ifdef ARES_WITH_WEBBOARD
        m_webBoard->Change();
        m_webBoard->Publish(m_board, m_session->Status());
#endif
    });
}

void CaptureWindow::ShowWebBoardState(const std::string& state) {
    // "web board: serving on URL", "web board: stopped: ...", "web board: off".
    const bool serving = state.rfind("web board: serving on ", 0) == 0;
    const bool stopped = state.rfind("web board: stopped: ", 0) == 0;
    m_webBoardButton->setText(serving   ? "Web Board (on)"
                              : stopped ? "Web Board (stopped)"
                                        : "Web Board");
    m_webBoardButton->setToolTip(serving ? QString("The lane board is served on %1")
                                               .arg(QString::fromStdString(state.substr(22)))
                                 : stopped ? QString::fromStdString(state.substr(11))
                                           : QString("Serve the lane board to browsers on "
                                                     "other screens"));
    // The status line shows it too; the board may say so before the session exists.
    if (m_session) m_session->SetWebBoardState(state);
}

void CaptureWindow::ShowCaptureStatus(const CaptureStatus& status) {
    m_statusLineLabel->setText(QString::fromStdString(DescribeStatusLine(status)));
    // The whole of what must be noticed is in the tooltip too, should it not fit its lines.
    const QString notice = QString::fromStdString(DescribeStatusNotices(status));
    m_captureStatusLabel->setText(notice);
    m_captureStatusLabel->setToolTip(notice);
    m_captureStatusLabel->setVisible(!notice.isEmpty());
}

CaptureWindow::~CaptureWindow() {
    m_pollTimer.stop();
    m_board.SetObserver(nullptr);
}

void CaptureWindow::BuildControls() {
    setObjectName("captureWindow");
    setWindowTitle(LaneBoardModel::kDesignCaption);
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The window of old was 7575 high; rows for the line settings, the search for the console,
    // what must be noticed and the status line are added at the foot.
    resize(TwipsSize(*this, 5640, 10110));

    const auto button = [this](const char* name, const char* caption, int l, int t, int w, int h) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(TwipsRect(*this, l, t, w, h));
        b->setAutoDefault(false);  // no button is the default
        return b;
    };
    const auto label = [this](const QString& name, const char* caption, int l, int t, int w,
                              int h) {
        auto* lbl = new QLabel(caption, this);
        lbl->setObjectName(name);
        lbl->setGeometry(TwipsRect(*this, l, t, w, h));
        lbl->setFont(BoardFont());
        lbl->setTextFormat(Qt::PlainText);
        return lbl;
    };

    // Created in tab order, which is also the keyboard focus order of the buttons.
    m_clearDatabaseButton = button("clearDatabaseButton", "Clear Database", 120, 5520, 5415, 495);
    m_goOnlineButton = button("goOnlineButton", "Go Online", 120, 120, 2535, 495);
    m_goOfflineButton = button("goOfflineButton", "Go Offline", 3000, 120, 2535, 495);
    m_endButton = button("endButton", "End", 120, 6120, 5415, 495);
    for (int i = 0; i < LaneBoardModel::kRows; ++i) {
        const int top = kRowTop + kRowPitch * i;
        const auto row = [i](const char* name) { return QString("%1[%2]").arg(name).arg(i); };
        m_laneNumberLabels[i] = label(row("laneNumberLabels"), "Lane", 120, top, 735, kRowHeight);
        m_laneTimeLabels[i] = label(row("laneTimeLabels"), "Time", 1200, top, 2295, kRowHeight);
        m_positionLabels[i] = label(row("positionLabels"), "Position", 4680, top, 855, kRowHeight);
        m_lapLabels[i] = label(row("lapLabels"), "Laps", 3720, top, 855, kRowHeight);
    }
    m_eventLabel = label("eventLabel", "Event", 120, 720, 2535, 255);
    m_heatLabel = label("heatLabel", "Heat", 3000, 720, 2535, 255);
    m_replayLogButton = button("replayLogButton", "Debug", 1920, 4920, 1695, 495);
    m_changeComPortButton = button("changeComPortButton", "Change Com Port", 120, 4920, 1695, 495);
    m_rawCaptureButton = button("rawCaptureButton", "CaptureComs", 3720, 4920, 1815, 495);
    m_rawTextLabel = new QLabel(this);
    m_rawTextLabel->setObjectName("rawTextLabel");
    m_rawTextLabel->setGeometry(TwipsRect(*this, 120, 6720, 5415, 735));
    m_rawTextLabel->setTextFormat(Qt::PlainText);
    m_rawTextLabel->setWordWrap(true);
    m_rawTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lineSettingsButton = button("lineSettingsButton", "Line Settings", 120, 7560, 2535, 495);
    m_webBoardButton = button("webBoardButton", "Web Board", 3000, 7560, 2535, 495);
    m_findConsoleButton = button("findConsoleButton", "Find Console", 120, 8160, 2535, 495);
    m_replayProgressBar = new QProgressBar(this);
    m_replayProgressBar->setObjectName("replayProgressBar");
    m_replayProgressBar->setGeometry(TwipsRect(*this, 120, 6720, 5415, 255));
    m_replayProgressBar->setRange(0, 100);
    m_replayProgressBar->setFormat("Replaying the log: %p%");
    m_replayProgressBar->hide();
    // Said plainly on the window, not in a box that would wait for the operator: what must be
    // noticed (shown while there is something), then the status line.
    const auto statusText = [this](const char* name, int top, int height) {
        auto* lbl = new QLabel(this);
        lbl->setObjectName(name);
        lbl->setGeometry(TwipsRect(*this, 120, top, 5415, height));
        lbl->setTextFormat(Qt::PlainText);
        lbl->setWordWrap(true);
        lbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return lbl;
    };
    m_captureStatusLabel = statusText("captureStatusLabel", 8760, 735);
    m_captureStatusLabel->setStyleSheet("color: rgb(192, 0, 0)");
    m_captureStatusLabel->hide();
    m_statusLineLabel = statusText("statusLineLabel", 9555, 495);

    setTabOrder(m_clearDatabaseButton, m_goOnlineButton);
    setTabOrder(m_goOnlineButton, m_goOfflineButton);
    setTabOrder(m_goOfflineButton, m_endButton);
    setTabOrder(m_endButton, m_replayLogButton);
    setTabOrder(m_replayLogButton, m_changeComPortButton);
    setTabOrder(m_changeComPortButton, m_rawCaptureButton);
    setTabOrder(m_rawCaptureButton, m_lineSettingsButton);
    setTabOrder(m_lineSettingsButton, m_webBoardButton);
    setTabOrder(m_webBoardButton, m_findConsoleButton);
}

void CaptureWindow::Load(const std::string& databasePath, const std::string& meetCode,
                         const LineSettings& lineSettings, const std::string& webBoard) {
    try {
        m_desk->SetLineSettings(lineSettings);
    } catch (const std::exception& refusal) {
        // The set-up checked them; a control that cannot take them says why, and the
        // default stays.
        m_op.ShowMessage(refusal.what());
    }
    m_desk->Load(databasePath, meetCode);
#ifdef ARES_WITH_WEBBOARD
    m_webBoard->Serve(webBoard);
    m_webBoard->Publish(m_board, m_session->Status());
#else
    (void)webBoard;
#endif
}

void CaptureWindow::FindConsole() {
    // A handler of its own: what fails here is shown, and capture goes on.
    try {
        SystemPortListener listener;
        // The session's port is listed but not touched: it is reading from it, or waiting for
        // its adapter to come back.
        const CaptureStatus& status = m_session->Status();
        const int sessionPort = status.mode != CaptureMode::Offline ? status.portNumber : 0;
        ConsoleFinder finder(m_serialPortList(), listener, sessionPort);
        RunConsoleSearch(*this, finder);
        if (m_session->Ended()) return;
        OfferFoundConsole(finder, m_drives, *m_desk);
    } catch (const std::exception& failure) {
        m_op.ShowMessage(failure.what());
    }
}

void CaptureWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_clearDatabaseButton->setFocus(Qt::OtherFocusReason);
}

void CaptureWindow::keyPressEvent(QKeyEvent* event) {
    // The window has no cancel button: Esc does not close it (QDialog would). The title
    // bar's close button still does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CaptureWindow::ShowRow(int row) {
    m_laneNumberLabels[row]->setText(Shown(m_board.LaneText(row)));
    m_laneTimeLabels[row]->setText(Shown(m_board.TimeText(row)));
    m_lapLabels[row]->setText(Shown(m_board.LapText(row)));
    m_positionLabels[row]->setText(Shown(m_board.PositionText(row)));
}

void CaptureWindow::LaneShown(int row) {
    ShowRow(row);
}

void CaptureWindow::RaceStarted() {
    m_eventLabel->setText(Shown(m_board.EventHeading()));
    m_heatLabel->setText(Shown(m_board.HeatHeading()));
    for (int row = 0; row < LaneBoardModel::kRows; ++row) ShowRow(row);
}

void CaptureWindow::RawTextShown() {
    m_rawTextLabel->setText(Shown(m_board.RawText()));
}

void CaptureWindow::CaptionChanged() {
    setWindowTitle(Shown(m_board.Caption()));
}

void CaptureWindow::LineReplayed(uint64_t bytesDone, uint64_t bytesInAll) {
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
    if (!m_replayProgressBar->isVisible()) m_replayProgressBar->show();
    m_replayProgressBar->setValue(percent);
    // Paints the board and the bar; clicks and keys wait for the replay's end, so that no
    // command runs in the middle of it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CaptureWindow::ReplayEnded() {
    m_replayProgressBar->hide();
    m_replayProgressBar->reset();
    m_sinceRepaint.invalidate();
    m_percentShown = -1;
}

void CaptureWindow::SetInterval(int milliseconds) {
    m_interval = milliseconds;
    SetEnabled(m_enabled);
}

void CaptureWindow::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_enabled && m_interval > 0) {
        if (!m_pollTimer.isActive() || m_pollTimer.interval() != m_interval)
            m_pollTimer.start(m_interval);
    } else {
        m_pollTimer.stop();
    }
}

}  // namespace ares
