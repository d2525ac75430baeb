#include "dialogs/FileInfo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <stdexcept>

#include "dialogs/DriveListControl.h"
#include "dialogs/FileListControl.h"
#include "dialogs/FileSelection.h"
#include "dialogs/FolderListControl.h"
#include "dialogs/FolderPath.h"
#include "dialogs/OperatorAction.h"
#include "dialogs/Twips.h"
#include "dialogs/WindowFont.h"
#include "platform/FileExists.h"

namespace ares {
namespace {

const QColor kDarkRed(128, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);

constexpr const char* kAllFiles = "*.*";

QString ToDisplay(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string WithFinalBackslash(std::string path) {
    if (!path.ends_with('\\')) path += '\\';
    return path;
}

void PaintNavyOnWhite(QWidget& widget) {
    QPalette palette = widget.palette();
    for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
        palette.setColor(role, kNavy);
    }
    for (const auto role : {QPalette::Base, QPalette::Button}) palette.setColor(role, kWhite);
    widget.setPalette(palette);
}

void PaintWhiteText(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, kWhite);
    widget.setPalette(palette);
}

}  // namespace

FileInfo::FileInfo(FileSelection& selection, const DriveMap& drives, MessageBoxFn showMessage,
                   QWidget* parent)
    : QDialog(parent),
      m_selection(selection),
      m_drives(drives),
      m_showMessage(std::move(showMessage)) {
    BuildWindow();
    ConnectEvents();
    Load();
}

FileInfo::~FileInfo() = default;

void FileInfo::BuildWindow() {
    setWindowTitle(QStringLiteral("File Select"));
    setFont(WindowFont(8.25, true));
    QPalette background = palette();
    background.setColor(QPalette::Window, kDarkRed);
    setPalette(background);
    setAutoFillBackground(true);
    setFixedSize(TwipsSize(*this, 5790, 4635));
    move(TwipsRect(*this, 6315, 525, 0, 0).topLeft());

    // Created in tab order, so that the file list has the focus when the window first shows.
    m_fileListBox = new FileListControl(m_drives, this);
    m_fileListBox->setObjectName(QStringLiteral("FileListBox"));
    m_fileListBox->setGeometry(TwipsRect(*this, 240, 1080, 2535, 2760));
    PaintNavyOnWhite(*m_fileListBox);

    m_dirsBox = new FolderListControl(m_drives, this);
    m_dirsBox->setObjectName(QStringLiteral("DirsBox"));
    m_dirsBox->setGeometry(TwipsRect(*this, 3120, 1080, 2415, 2175));
    PaintNavyOnWhite(*m_dirsBox);

    m_driveDropDown = new DriveListControl(m_drives, this);
    m_driveDropDown->setObjectName(QStringLiteral("DriveDropDown"));
    m_driveDropDown->setGeometry(TwipsRect(*this, 3120, 3480, 2415, 315));
    PaintNavyOnWhite(*m_driveDropDown);

    const std::array<const char*, 2> captions{"OK", "Cancel"};
    const std::array<int, 2> lefts{3120, 4320};
    for (size_t i = 0; i < m_dlgButton.size(); ++i) {
        m_dlgButton[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        m_dlgButton[i]->setObjectName(QStringLiteral("DlgButton%1").arg(i));
        m_dlgButton[i]->setGeometry(TwipsRect(*this, lefts[i], 120, 1095, 375));
        m_dlgButton[i]->setAutoDefault(true);  // Enter presses the button that has the focus
    }
    m_dlgButton[kOkButton]->setDefault(true);

    m_pathSpec = new QLabel(this);
    m_pathSpec->setObjectName(QStringLiteral("PathSpec"));
    m_pathSpec->setGeometry(TwipsRect(*this, 240, 600, 2535, 375));
    PaintWhiteText(*m_pathSpec);

    m_textBox = new QComboBox(this);
    m_textBox->setObjectName(QStringLiteral("TextBox"));
    m_textBox->setEditable(true);
    // Nothing ever adds entries to the name box's own list, not even Enter.
    m_textBox->setInsertPolicy(QComboBox::NoInsert);
    m_textBox->setCompleter(nullptr);
    m_textBox->setGeometry(TwipsRect(*this, 240, 120, 2535, 315));
    QPalette navyText = m_textBox->palette();
    navyText.setColor(QPalette::Text, kNavy);
    m_textBox->setPalette(navyText);

    m_pullDown =
        new QLabel(QStringLiteral("Pull down list of most recently used files available."), this);
    m_pullDown->setObjectName(QStringLiteral("PullDown"));
    m_pullDown->setGeometry(TwipsRect(*this, 240, 4080, 5295, 255));
    PaintWhiteText(*m_pullDown);
    m_pullDown->hide();

    setTabOrder(m_fileListBox, m_dirsBox);
    setTabOrder(m_dirsBox, m_driveDropDown);
    setTabOrder(m_driveDropDown, m_dlgButton[kOkButton]);
    setTabOrder(m_dlgButton[kOkButton], m_dlgButton[kCancelButton]);
    setTabOrder(m_dlgButton[kCancelButton], m_textBox);
    m_fileListBox->setFocus();
}

void FileInfo::ConnectEvents() {
    m_fileListBox->OnClick = [this] { FileListBoxClick(); };
    m_fileListBox->OnDoubleClick = [this] { FileListBoxDoubleClick(); };
    m_fileListBox->OnPathChange = [this] { FileListBoxPathChange(); };
    m_dirsBox->OnClick = [this] { DirsBoxClick(); };
    m_dirsBox->OnChange = [this] { DirsBoxChange(); };
    m_driveDropDown->OnChange = [this] { DriveDropDownChange(); };
    m_fileListBox->OnFailure = m_showMessage;
    m_dirsBox->OnFailure = m_showMessage;
    m_driveDropDown->OnFailure = m_showMessage;

    connect(m_textBox, &QComboBox::editTextChanged, this, [this] { TextBoxChange(); });
    for (size_t i = 0; i < m_dlgButton.size(); ++i) {
        const int index = static_cast<int>(i);
        connect(m_dlgButton[i], &QPushButton::clicked, this, [this, index] {
            RunOperatorAction([this, index] { DlgButtonClick(index); }, m_showMessage);
        });
    }
}

void FileInfo::Load() {
    setWindowState(Qt::WindowNoState);
    if (!m_selection.Selected_Folder.empty()) {
        // The final backslash is cut from a copy: the shared result stays as the caller last
        // read it, so that closing this window from its frame still hands back a sound path.
        std::string folder = m_selection.Selected_Folder;
        if (folder.ends_with('\\')) folder.pop_back();
        if (m_fileListBox->Path() != folder) {
            try {
                m_fileListBox->SetPath(folder);
            } catch (const std::exception& failure) {
                // The remembered folder has gone: the lists stay at the working folder.
                m_showMessage(failure.what());
            }
        }
    }
    if (!m_selection.Selected_File.empty()) {
        for (int i = 0; i < m_fileListBox->Count(); ++i) {
            if (m_fileListBox->Entry(i) == m_selection.Selected_File) {
                SetNameBoxText(m_selection.Selected_File);
                // Highlighted as well, so that the next step leaves the name in the box.
                m_fileListBox->SetSelectedIndex(i);
                break;
            }
        }
    }
    m_pathSpec->setText(ToDisplay(m_dirsBox->Path()));
    if (m_fileListBox->SelectedIndex() == -1) SetNameBoxText(m_fileListBox->Pattern());
    SelectWholeNameBoxText();
}

void FileInfo::Activate() {
    m_lastInput = 0;
    if (m_textBox->count() == 0) return;
    // Emptying the drop-down list leaves the typed text alone, and so raises no change.
    const QString text = m_textBox->currentText();
    const QSignalBlocker quiet(m_textBox);
    while (m_textBox->count() > 0) m_textBox->removeItem(0);
    m_textBox->setEditText(text);
}

void FileInfo::TextBoxChange() {
    m_lastInput = 1;
}

void FileInfo::DirsBoxClick() {
    m_lastInput = 2;
}

void FileInfo::DirsBoxChange() {
    m_pathSpec->setText(ToDisplay(m_dirsBox->Path()));
    m_fileListBox->SetPath(m_dirsBox->Path());
}

void FileInfo::FileListBoxPathChange() {
    m_dirsBox->SetPath(m_fileListBox->Path());
    m_driveDropDown->SetDrive(m_fileListBox->Path());
}

void FileInfo::DriveDropDownChange() {
    try {
        m_dirsBox->SetPath(m_driveDropDown->Drive());
    } catch (const std::exception& failure) {
        m_showMessage(failure.what());
        try {
            m_driveDropDown->SetDrive(m_dirsBox->Path());
        } catch (const std::exception&) {
            // Putting the drive list back is best effort: the folder list is what counts.
        }
    }
}

void FileInfo::FileListBoxClick() {
    SetNameBoxText(m_fileListBox->SelectedName());
}

void FileInfo::FileListBoxDoubleClick() {
    m_selection.Selected_Folder = WithFinalBackslash(m_dirsBox->Path());
    m_selection.Selected_File = NameBoxText();
    m_fileListBox->SetPattern(kAllFiles);
    hide();
}

void FileInfo::DlgButtonClick(int index) {
    if (index == kCancelButton) {
        m_selection.Selected_Folder.clear();
        m_selection.Selected_File.clear();
        hide();
        return;
    }
    switch (m_lastInput) {
        case 1:
            AcceptTypedInput();
            ClosingSteps();
            break;
        case 2:
            ListStep([this] {
                m_dirsBox->SetPath(m_dirsBox->EntryPath(m_dirsBox->HighlightedIndex()));
            });
            ClosingSteps();
            break;
        default:
            break;  // nothing typed or clicked since the dialog was shown
    }
}

void FileInfo::AcceptTypedInput() {
    // An existing file, the text taken as typed; relative names are found from the working
    // folder, not from the folder shown.
    std::string text = NameBoxText();
    if (FileExists(m_drives, text)) {
        const size_t lastBackslash = text.rfind('\\');
        if (lastBackslash == std::string::npos) {
            m_selection.Selected_Folder.clear();
            m_selection.Selected_File = text;
        } else {
            m_selection.Selected_Folder = text.substr(0, lastBackslash + 1);
            m_selection.Selected_File = text.substr(lastBackslash + 1);
        }
        hide();
    }

    // An entry of the file list is accepted as its double click would, from the folder shown.
    text = NameBoxText();
    for (int i = 0; i < m_fileListBox->Count(); ++i) {
        if (m_fileListBox->Entry(i) == text) {
            m_fileListBox->SetSelectedName(text);
            return;
        }
    }
    ParseTypedInput();
}

void FileInfo::ParseTypedInput() {
    std::string text = NameBoxText();
    const bool hasColon = text.find(':') != std::string::npos;
    const bool hasBackslash = text.find('\\') != std::string::npos;
    const bool hasWildcard = text.find_first_of("*?") != std::string::npos;

    if (!hasColon && !hasBackslash && !hasWildcard && m_selection.File_Must_Exist == 0) {
        // A new file in the folder shown.
        m_selection.Selected_Folder = WithFinalBackslash(m_dirsBox->Path());
        m_selection.Selected_File = text;
        m_fileListBox->SetPattern(kAllFiles);
        hide();
    }

    // Drive, folder, pattern: in this order, so that d:\data\*.mdb first switches to d:, then
    // opens d:\data, then filters on *.mdb. A step the lists reject ends the parse there.
    if (hasColon) {
        text = NameBoxText();
        const size_t colon = text.find(':');
        const std::string drive = colon == 0 ? text.substr(0, 1) : text.substr(colon - 1, 2);
        if (!ListStep([&] { m_driveDropDown->SetDrive(drive); })) return;
        // A drive that exists but cannot be opened has been reported by the drive list's own
        // change, which put the list back on the drive shown.
        if (DriveLetterOf(m_driveDropDown->Drive()) != DriveLetterOf(drive)) return;
    }
    if (hasBackslash) {
        text = NameBoxText();
        const size_t position = text.rfind('\\') + 1;  // counted from 1
        // A root (c:\ or \) or a folder named from the root is taken whole: the text before
        // its backslash would be a bare drive, which means the drive's current folder.
        const std::string folder = position >= 4 ? text.substr(0, position - 1) : text;
        if (!ListStep([&] { m_dirsBox->SetPath(folder); })) return;
    }
    text = NameBoxText();
    if (text.find_first_of("*?") != std::string::npos) {
        const size_t lastBackslash = text.rfind('\\');
        const std::string pattern =
            lastBackslash == std::string::npos ? text : text.substr(lastBackslash + 1);
        ListStep([&] { m_fileListBox->SetPattern(pattern); });
    } else {
        // An unmatched name or a bare folder path gives way to the current pattern.
        SetNameBoxText(m_fileListBox->Pattern());
    }
}

bool FileInfo::ListStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& failure) {
        if (isVisible()) m_showMessage(failure.what());
        return false;
    }
}

void FileInfo::ClosingSteps() {
    SelectWholeNameBoxText();
    if (isVisible()) m_textBox->setFocus();
}

std::string FileInfo::NameBoxText() const {
    return m_textBox->currentText().toStdString();
}

void FileInfo::SetNameBoxText(const std::string& text) {
    m_textBox->setEditText(ToDisplay(text));
}

void FileInfo::SelectWholeNameBoxText() {
    QLineEdit* edit = m_textBox->lineEdit();
    edit->setSelection(0, static_cast<int>(edit->text().size()));
}

void FileInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) Activate();
}

void FileInfo::closeEvent(QCloseEvent* event) {
    m_closedFromFrame = true;
    QDialog::closeEvent(event);
}

void FileInfo::keyPressEvent(QKeyEvent* event) {
    // Escape is bound to no button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ares
