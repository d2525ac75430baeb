#include "app/gui/CaptureIntroWindow.h"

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

CaptureIntroWindow::CaptureIntroWindow(const DriveMap& drives, Operator& op,
                                       ProgramLifetime& lifetime, CaptureLauncher launchCapture)
    : m_launchCapture(std::move(launchCapture)) {
    BuildControls();
    m_setup = std::make_unique<MeetSetup>(drives, static_cast<SetupWindow&>(*this), op, lifetime);
    connect(Command1, &QPushButton::clicked, this, [this] { m_setup->Browse(); });
    connect(Command2, &QPushButton::clicked, this, [this] { m_setup->Change(); });
    connect(Command3, &QPushButton::clicked, this, [this] { m_setup->Enter(); });
    connect(Command4, &QPushButton::clicked, this, [this] { m_setup->Exit(); });
    // The load step runs before the window is first shown.
    m_setup->Load();
}

CaptureIntroWindow::~CaptureIntroWindow() = default;

void CaptureIntroWindow::BuildControls() {
    setObjectName("CaptureIntro");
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

    // Created in tab order: DbName, Browse, DbCode, Change, Enter, Exit take the focus.
    Label1 = label("Label1", "Tidewell 2005", 2880, 120, 4215, 615, ImpactFont(24), true);
    Label2 = label("Label2", "www.tidewell.example  \u00b7  2005", 1560, 6000, 6735, 375,
                   ImpactFont(14.25), true);
    DbName = box("DbName", 4080, 1680, 4455, 375);
    Label3 = label("Label3", "Database Filename", 120, 1680, 3855, 375, impact12, false);
    Label4 = label("Label4", "Meet Code", 120, 3360, 3855, 375, impact12, false);
    Command1 = button("Command1", "Browse", 8640, 1680, 975, 375, nullptr);
    DbCode = box("DbCode", 4080, 3360, 4455, 405);
    Command2 = button("Command2", "Change", 8640, 3360, 975, 375, nullptr);
    Command3 = button("Command3", "Enter", 1560, 5040, 3015, 495, &impact12);
    Label5 = label("Label5",
                   "The database file stores the information collected over the online timing "
                   "link, for the meet management system to read.",
                   120, 2160, 3855, 975, TahomaFont(9.75), false);
    Label6 = label("Label6",
                   "The meet management system uses this code to find the timing information "
                   "of this competition.",
                   120, 3840, 3855, 975, TahomaFont(9.75), false);
    Label7 = label("Label7", "Online Timing System Data Capture Module", 2160, 840, 5535, 615,
                   ImpactFont(15.75), true);
    Command4 = button("Command4", "Exit", 5280, 5040, 3015, 495, &impact12);
    for (QLabel* centred : {Label1, Label7, Label2}) centred->setAlignment(Qt::AlignCenter);
    // A stand-in for Impact runs wider than Impact: shrink it until the caption fits its
    // label as it does with the real face.
    for (QLabel* heading : {Label1, Label7, Label2, Label3, Label4}) {
        QFont font = heading->font();
        while (font.pointSizeF() > 6 &&
               QFontMetrics(font).horizontalAdvance(heading->text()) > heading->width() - 4) {
            font.setPointSizeF(font.pointSizeF() - 0.25);
        }
        heading->setFont(font);
    }
    for (QLabel* wrapped : {Label5, Label6}) {
        wrapped->setWordWrap(true);
        wrapped->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    setTabOrder(DbName, Command1);
    setTabOrder(Command1, DbCode);
    setTabOrder(DbCode, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
}

void CaptureIntroWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    // Placed in the centre of the screen, with the focus in the database box.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    DbName->setFocus(Qt::OtherFocusReason);
}

void CaptureIntroWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_setup->Exit();
}

std::string CaptureIntroWindow::DatabaseBoxText() const {
    return DbName->text().toStdString();
}
void CaptureIntroWindow::SetDatabaseBoxText(const std::string& text) {
    DbName->setText(QString::fromStdString(text));
}
std::string CaptureIntroWindow::MeetCodeBoxText() const {
    return DbCode->text().toStdString();
}
void CaptureIntroWindow::SetMeetCodeBoxText(const std::string& text) {
    DbCode->setText(QString::fromStdString(text));
}

void CaptureIntroWindow::Hide() {
    hide();
}

void CaptureIntroWindow::ShowCaptureWindow(const std::string& databasePath,
                                           const std::string& meetCode,
                                           const std::string& lineSettings) {
    m_launchCapture(databasePath, meetCode, lineSettings);
}

}  // namespace ares
