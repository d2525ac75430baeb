#include "dialogs/FileSelectionDialog.h"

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

FileSelectionDialog::FileSelectionDialog(FileSelection& selection, const DriveMap& drives,
                                         MessageBoxFn showMessage, QWidget* parent)
    : QDialog(parent),
      m_selection(selection),
      m_drives(drives),
      m_showMessage(std::move(showMessage)) {
    BuildWindow();
    ConnectEvents();
    Load();
}

FileSelectionDialog::~FileSelectionDialog() = default;

void FileSelectionDialog::BuildWindow() {
    setWindowTitle(QStringLiteral("File Select"));
    setFont(WindowFont(8.25, true));
    QPalette background = palette();
    background.setColor(QPalette::Window, kDarkRed);
    setPalette(background);
    setAutoFillBackground(true);
    setFixedSize(TwipsSize(*this, 5790, 4635));
    move(TwipsRect(*this, 6315, 525, 0, 0).topLeft());

    // Created in tab order, so that the file list has the focus when the window first shows.
    m_fileList = new FileListControl(m_drives, this);
    m_fileList->setObjectName(QStringLiteral("fileList"));
    m_fileList->setGeometry(TwipsRect(*this, 240, 1080, 2535, 2760));
    PaintNavyOnWhite(*m_fileList);

    m_folderList = new FolderListControl(m_drives, this);
    m_folderList->setObjectName(QStringLiteral("folderList"));
    m_folderList->setGeometry(TwipsRect(*this, 3120, 1080, 2415, 2175));
    PaintNavyOnWhite(*m_folderList);

    m_driveList = new DriveListControl(m_drives, this);
    m_driveList->setObjectName(QStringLiteral("driveList"));
    m_driveList->setGeometry(TwipsRect(*this, 3120, 3480, 2415, 315));
    PaintNavyOnWhite(*m_driveList);

    const auto button = [this](const char* name, const char* caption, int left) {
        auto* pushButton = new QPushButton(QString::fromLatin1(caption), this);
        pushButton->setObjectName(QString::fromLatin1(name));
        pushButton->setGeometry(TwipsRect(*this, left, 120, 1095, 375));
        pushButton->setAutoDefault(true);  // Enter presses the button that has the focus
        return pushButton;
    };
    m_okButton = button("okButton", "OK", 3120);
    m_cancelButton = button("cancelButton", "Cancel", 4320);
    m_okButton->setDefault(true);

    m_folderPathLabel = new QLabel(this);
    m_folderPathLabel->setObjectName(QStringLiteral("folderPathLabel"));
    m_folderPathLabel->setGeometry(TwipsRect(*this, 240, 600, 2535, 375));
    PaintWhiteText(*m_folderPathLabel);

    m_fileNameBox = new QComboBox(this);
    m_fileNameBox->setObjectName(QStringLiteral("fileNameBox"));
    m_fileNameBox->setEditable(true);
    // Nothing ever adds entries to the box's own list, not even Enter.
    m_fileNameBox->setInsertPolicy(QComboBox::NoInsert);
    m_fileNameBox->setCompleter(nullptr);
    m_fileNameBox->setGeometry(TwipsRect(*this, 240, 120, 2535, 315));
    QPalette navyText = m_fileNameBox->palette();
    navyText.setColor(QPalette::Text, kNavy);
    m_fileNameBox->setPalette(navyText);

    m_recentFilesLabel =
        new QLabel(QStringLiteral("Pull down list of most recently used files available."), this);
    m_recentFilesLabel->setObjectName(QStringLiteral("recentFilesLabel"));
    m_recentFilesLabel->setGeometry(TwipsRect(*this, 240, 4080, 5295, 255));
    PaintWhiteText(*m_recentFilesLabel);
    m_recentFilesLabel->hide();

    setTabOrder(m_fileList, m_folderList);
    setTabOrder(m_folderList, m_driveList);
    setTabOrder(m_driveList, m_okButton);
    setTabOrder(m_okButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_fileNameBox);
    m_fileList->setFocus();
}

void FileSelectionDialog::ConnectEvents() {
    m_fileList->onClick = [this] { FileHighlighted(); };
    m_fileList->onDoubleClick = [this] { FileChosen(); };
    m_fileList->onPathChange = [this] { FileListMoved(); };
    m_folderList->onClick = [this] { FolderHighlighted(); };
    m_folderList->onChange = [this] { FolderOpened(); };
    m_driveList->onChange = [this] { DriveChanged(); };
    m_fileList->onFailure = m_showMessage;
    m_folderList->onFailure = m_showMessage;
    m_driveList->onFailure = m_showMessage;

    connect(m_fileNameBox, &QComboBox::editTextChanged, this, [this] { FileNameEdited(); });
    connect(m_okButton, &QPushButton::clicked, this,
            [this] { RunOperatorAction([this] { OkPressed(); }, m_showMessage); });
    connect(m_cancelButton, &QPushButton::clicked, this,
            [this] { RunOperatorAction([this] { CancelPressed(); }, m_showMessage); });
}

void FileSelectionDialog::Load() {
    setWindowState(Qt::WindowNoState);
    if (!m_selection.selectedFolder.empty()) {
        // The final backslash is cut from a copy: the shared result stays as the caller last
        // read it, so that closing this window from its frame still hands back a sound path.
        std::string folder = m_selection.selectedFolder;
        if (folder.ends_with('\\')) folder.pop_back();
        if (m_fileList->Path() != folder) {
            try {
                m_fileList->SetPath(folder);
            } catch (const std::exception& failure) {
                // The remembered folder has gone: the lists stay at the working folder.
                m_showMessage(failure.what());
            }
        }
    }
    if (!m_selection.selectedFile.empty()) {
        for (int i = 0; i < m_fileList->Count(); ++i) {
            if (m_fileList->Entry(i) == m_selection.selectedFile) {
                SetFileNameText(m_selection.selectedFile);
                // Highlighted as well, so that the next step leaves the name in the box.
                m_fileList->SetSelectedIndex(i);
                break;
            }
        }
    }
    m_folderPathLabel->setText(ToDisplay(m_folderList->Path()));
    if (m_fileList->SelectedIndex() == -1) SetFileNameText(m_fileList->Pattern());
    SelectWholeFileName();
}

void FileSelectionDialog::Activate() {
    m_lastInput = OperatorInput::Nothing;
    if (m_fileNameBox->count() == 0) return;
    // Emptying the drop-down list leaves the typed text alone, and so raises no change.
    const QString text = m_fileNameBox->currentText();
    const QSignalBlocker quiet(m_fileNameBox);
    while (m_fileNameBox->count() > 0) m_fileNameBox->removeItem(0);
    m_fileNameBox->setEditText(text);
}

void FileSelectionDialog::FileNameEdited() {
    m_lastInput = OperatorInput::FileName;
}

void FileSelectionDialog::FolderHighlighted() {
    m_lastInput = OperatorInput::FolderList;
}

void FileSelectionDialog::FolderOpened() {
    m_folderPathLabel->setText(ToDisplay(m_folderList->Path()));
    m_fileList->SetPath(m_folderList->Path());
}

void FileSelectionDialog::FileListMoved() {
    m_folderList->SetPath(m_fileList->Path());
    m_driveList->SetDrive(m_fileList->Path());
}

void FileSelectionDialog::DriveChanged() {
    try {
        m_folderList->SetPath(m_driveList->Drive());
    } catch (const std::exception& failure) {
        m_showMessage(failure.what());
        try {
            m_driveList->SetDrive(m_folderList->Path());
        } catch (const std::exception&) {
            // Putting the drive list back is best effort: the folder list is what counts.
        }
    }
}

void FileSelectionDialog::FileHighlighted() {
    SetFileNameText(m_fileList->SelectedName());
}

void FileSelectionDialog::FileChosen() {
    m_selection.selectedFolder = WithFinalBackslash(m_folderList->Path());
    m_selection.selectedFile = FileNameText();
    m_fileList->SetPattern(kAllFiles);
    hide();
}

void FileSelectionDialog::CancelPressed() {
    m_selection.selectedFolder.clear();
    m_selection.selectedFile.clear();
    hide();
}

void FileSelectionDialog::OkPressed() {
    switch (m_lastInput) {
        case OperatorInput::FileName:
            AcceptTypedInput();
            ClosingSteps();
            break;
        case OperatorInput::FolderList:
            ListStep([this] {
                m_folderList->SetPath(m_folderList->EntryPath(m_folderList->HighlightedIndex()));
            });
            ClosingSteps();
            break;
        case OperatorInput::Nothing:
            break;  // nothing typed or clicked since the dialog was shown
    }
}

void FileSelectionDialog::AcceptTypedInput() {
    // An existing file, the text taken as typed; relative names are found from the working
    // folder, not from the folder shown.
    std::string text = FileNameText();
    if (FileExists(m_drives, text)) {
        const size_t lastBackslash = text.rfind('\\');
        if (lastBackslash == std::string::npos) {
            m_selection.selectedFolder.clear();
            m_selection.selectedFile = text;
        } else {
            m_selection.selectedFolder = text.substr(0, lastBackslash + 1);
            m_selection.selectedFile = text.substr(lastBackslash + 1);
        }
        hide();
    }

    // An entry of the file list is accepted as its double click would, from the folder shown.
    text = FileNameText();
    for (int i = 0; i < m_fileList->Count(); ++i) {
        if (m_fileList->Entry(i) == text) {
            m_fileList->SetSelectedName(text);
            return;
        }
    }
    ParseTypedInput();
}

void FileSelectionDialog::ParseTypedInput() {
    std::string text = FileNameText();
    const bool hasColon = text.find(':') != std::string::npos;
    const bool hasBackslash = text.find('\\') != std::string::npos;
    const bool hasWildcard = text.find_first_of("*?") != std::string::npos;

    if (!hasColon && !hasBackslash && !hasWildcard && !m_selection.fileMustExist) {
        // A new file in the folder shown.
        m_selection.selectedFolder = WithFinalBackslash(m_folderList->Path());
        m_selection.selectedFile = text;
        m_fileList->SetPattern(kAllFiles);
        hide();
    }

    // Drive, folder, pattern: in this order, so that d:\data\*.mdb first switches to d:, then
    // opens d:\data, then filters on *.mdb. A step the lists reject ends the parse there.
    if (hasColon) {
        text = FileNameText();
        const size_t colon = text.find(':');
        const std::string drive = colon == 0 ? text.substr(0, 1) : text.substr(colon - 1, 2);
        if (!ListStep([&] { m_driveList->SetDrive(drive); })) return;
        // A drive that exists but cannot be opened has been reported by the drive list's own
        // change, which put the list back on the drive shown.
        if (DriveLetterOf(m_driveList->Drive()) != DriveLetterOf(drive)) return;
    }
    if (hasBackslash) {
        text = FileNameText();
        const size_t position = text.rfind('\\') + 1;  // counted from 1
        // A root (c:\ or \) or a folder named from the root is taken whole: the text before
        // its backslash would be a bare drive, which means the drive's current folder.
        const std::string folder = position >= 4 ? text.substr(0, position - 1) : text;
        if (!ListStep([&] { m_folderList->SetPath(folder); })) return;
    }
    text = FileNameText();
    if (text.find_first_of("*?") != std::string::npos) {
        const size_t lastBackslash = text.rfind('\\');
        const std::string pattern =
            lastBackslash == std::string::npos ? text : text.substr(lastBackslash + 1);
        ListStep([&] { m_fileList->SetPattern(pattern); });
    } else {
        // An unmatched name or a bare folder path gives way to the current pattern.
        SetFileNameText(m_fileList->Pattern());
    }
}

bool FileSelectionDialog::ListStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& failure) {
        if (isVisible()) m_showMessage(failure.what());
        return false;
    }
}

void FileSelectionDialog::ClosingSteps() {
    SelectWholeFileName();
    if (isVisible()) m_fileNameBox->setFocus();
}

std::string FileSelectionDialog::FileNameText() const {
    return m_fileNameBox->currentText().toStdString();
}

void FileSelectionDialog::SetFileNameText(const std::string& text) {
    m_fileNameBox->setEditText(ToDisplay(text));
}

void FileSelectionDialog::SelectWholeFileName() {
    QLineEdit* edit = m_fileNameBox->lineEdit();
    edit->setSelection(0, static_cast<int>(edit->text().size()));
}

void FileSelectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) Activate();
}

void FileSelectionDialog::closeEvent(QCloseEvent* event) {
    m_closedFromFrame = true;
    QDialog::closeEvent(event);
}

void FileSelectionDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is bound to no button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ares
