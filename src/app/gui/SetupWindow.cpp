#include "app/gui/SetupWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include "app/gui/Fonts.h"
#include "app/gui/ProgramIcon.h"
#include "dialogs/Twips.h"

namespace ares {
namespace {

const QColor kLightCyan(192, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);

}  // namespace

SetupWindow::SetupWindow(const DriveMap& drives, Operator& op, ProgramLifetime& lifetime,
                         CaptureLauncher launchCapture)
    : m_launchCapture(std::move(launchCapture)) {
    BuildControls();
    m_setup = std::make_unique<MeetSetup>(drives, static_cast<SetupView&>(*this), op, lifetime);
    connect(m_browseButton, &QPushButton::clicked, this, [this] { m_setup->Browse(); });
    connect(m_changeButton, &QPushButton::clicked, this, [this] { m_setup->Change(); });
    connect(m_enterButton, &QPushButton::clicked, this, [this] { m_setup->Enter(); });
    connect(m_exitButton, &QPushButton::clicked, this, [this] { m_setup->Exit(); });
    // The load step runs before the window is first shown.
    m_setup->Load();
}

SetupWindow::~SetupWindow() = default;

void SetupWindow::BuildControls() {
    setObjectName("setupWindow");
    setWindowTitle("Data Capture Module");
    setWindowIcon(ProgramIcon());
    resize(TwipsSize(*this, 9630, 6540));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kLightCyan);
    setPalette(palette);

    const auto label = [this](const char* name, const QString& text, int l, int t, int w, int h,
                              const QFont& font, bool red) {
        auto* lbl = new QLabel(text, this);
        lbl->setObjectName(name);
        lbl->setGeometry(TwipsRect(*this, l, t, w, h));
        lbl->setFont(font);
        if (red) {
            QPalette p = lbl->palette();
            p.setColor(QPalette::WindowText, kRed);
            lbl->setPalette(p);
        }
        return lbl;
    };
    const auto button = [this](const char* name, const QString& caption, int l, int t, int w, int h,
                               const QFont* font) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(TwipsRect(*this, l, t, w, h));
        b->setAutoDefault(false);  // Enter does not press "Enter"
        if (font) b->setFont(*font);
        // A graphical-style button with a yellow face.
        b->setStyleSheet(
            "QPushButton { background-color: rgb(255, 255, 0); border: 1px solid gray; }"
            "QPushButton:pressed { background-color: rgb(220, 220, 0); }"
            "QPushButton:focus { border: 2px dotted black; }");
        return b;
    };
    const auto box = [this](const char* name, int l, int t, int w, int h) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setGeometry(TwipsRect(*this, l, t, w, h));
        return edit;
    };
    const QFont impact12 = ImpactFont(12);

    // Created in tab order: the database box, "Browse", the meet code box, "Change", "Enter" and
    // "Exit" take the focus.
    m_titleLabel = label("titleLabel", "Tidewell 2005", 2880, 120, 4215, 615, ImpactFont(24), true);
    m_creditLabel = label("creditLabel", "www.tidewell.example  \u00b7  2005", 1560, 6000, 6735,
                          375, ImpactFont(14.25), true);
    m_databasePathBox = box("databasePathBox", 4080, 1680, 4455, 375);
    m_databasePathLabel =
        label("databasePathLabel", "Database Filename", 120, 1680, 3855, 375, impact12, false);
    m_meetCodeLabel = label("meetCodeLabel", "Meet Code", 120, 3360, 3855, 375, impact12, false);
    m_browseButton = button("browseButton", "Browse", 8640, 1680, 975, 375, nullptr);
    m_meetCodeBox = box("meetCodeBox", 4080, 3360, 4455, 405);
    m_changeButton = button("changeButton", "Change", 8640, 3360, 975, 375, nullptr);
    m_enterButton = button("enterButton", "Enter", 1560, 5040, 3015, 495, &impact12);
    m_databasePathHelpLabel =
        label("databasePathHelpLabel",
              "The database file stores the information collected over the online timing "
              "link, for the meet management system to read.",
              120, 2160, 3855, 975, TahomaFont(9.75), false);
    m_meetCodeHelpLabel =
        label("meetCodeHelpLabel",
              "The meet management system uses this code to find the timing information "
              "of this competition.",
              120, 3840, 3855, 975, TahomaFont(9.75), false);
    m_moduleNameLabel = label("moduleNameLabel", "Online Timing System Data Capture Module", 2160,
                              840, 5535, 615, ImpactFont(15.75), true);
    m_exitButton = button("exitButton", "Exit", 5280, 5040, 3015, 495, &impact12);
    for (QLabel* centred : {m_titleLabel, m_moduleNameLabel, m_creditLabel})
        centred->setAlignment(Qt::AlignCenter);
    // A stand-in for Impact runs wider than Impact: shrink it until the caption fits its
    // label as it does with the real face.
    for (QLabel* heading :
         {m_titleLabel, m_moduleNameLabel, m_creditLabel, m_databasePathLabel, m_meetCodeLabel}) {
        QFont font = heading->font();
        while (font.pointSizeF() > 6 &&
               QFontMetrics(font).horizontalAdvance(heading->text()) > heading->width() - 4) {
            font.setPointSizeF(font.pointSizeF() - 0.25);
        }
        heading->setFont(font);
    }
    for (QLabel* wrapped : {m_databasePathHelpLabel, m_meetCodeHelpLabel}) {
        wrapped->setWordWrap(true);
        wrapped->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    setTabOrder(m_databasePathBox, m_browseButton);
    setTabOrder(m_browseButton, m_meetCodeBox);
    setTabOrder(m_meetCodeBox, m_changeButton);
    setTabOrder(m_changeButton, m_enterButton);
    setTabOrder(m_enterButton, m_exitButton);
}

void SetupWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    // Placed in the centre of the screen, with the focus in the database box.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    m_databasePathBox->setFocus(Qt::OtherFocusReason);
}

void SetupWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_setup->Exit();
}

std::string SetupWindow::DatabaseBoxText() const {
    return m_databasePathBox->text().toStdString();
}
void SetupWindow::SetDatabaseBoxText(const std::string& text) {
    m_databasePathBox->setText(QString::fromStdString(text));
}
std::string SetupWindow::MeetCodeBoxText() const {
    return m_meetCodeBox->text().toStdString();
}
void SetupWindow::SetMeetCodeBoxText(const std::string& text) {
    m_meetCodeBox->setText(QString::fromStdString(text));
}

void SetupWindow::Hide() {
    hide();
}

void SetupWindow::ShowCaptureWindow(const std::string& databasePath, const std::string& meetCode,
                                    const LineSettings& lineSettings, const std::string& webBoard) {
    m_launchCapture(databasePath, meetCode, lineSettings, webBoard);
}

}  // namespace ares
