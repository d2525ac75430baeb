#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/setup/MeetSetup.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ares {

class DriveMap;
class Operator;
class ProgramLifetime;

// The meet set-up window: the database file and the meet code, then "Enter" hands over to
// the capture window. The behaviour is MeetSetup's; this class only shows it.
//
// Its widgets carry object names: the boxes "databasePathBox" and "meetCodeBox", the buttons
// "browseButton", "changeButton", "enterButton" and "exitButton", the headings "titleLabel",
// "moduleNameLabel", "databasePathLabel" and "meetCodeLabel", the explanations
// "databasePathHelpLabel" and "meetCodeHelpLabel", and the foot line "creditLabel".
class SetupWindow : public QWidget, private SetupView {
    Q_OBJECT

public:
    // Shows the capture window modally and returns when it has closed.
    using CaptureLauncher =
        std::function<void(const std::string& databasePath, const std::string& meetCode,
                           const LineSettings& lineSettings, const std::string& webBoard)>;

    SetupWindow(const DriveMap& drives, Operator& op, ProgramLifetime& lifetime,
                CaptureLauncher launchCapture);
    ~SetupWindow() override;

    MeetSetup& Setup() { return *m_setup; }

protected:
    void showEvent(QShowEvent* event) override;
    // Closing from the title bar writes nothing and ends the program, as "Exit" does.
    void closeEvent(QCloseEvent* event) override;

private:
    std::string DatabaseBoxText() const override;
    void SetDatabaseBoxText(const std::string& text) override;
    std::string MeetCodeBoxText() const override;
    void SetMeetCodeBoxText(const std::string& text) override;
    void Hide() override;
    void ShowCaptureWindow(const std::string& databasePath, const std::string& meetCode,
                           const LineSettings& lineSettings, const std::string& webBoard) override;

    void BuildControls();

    QLabel* m_titleLabel = nullptr;
    QLabel* m_moduleNameLabel = nullptr;
    QLabel* m_databasePathLabel = nullptr;
    QLineEdit* m_databasePathBox = nullptr;
    QPushButton* m_browseButton = nullptr;
    QLabel* m_databasePathHelpLabel = nullptr;
    QLabel* m_meetCodeLabel = nullptr;
    QLineEdit* m_meetCodeBox = nullptr;
    QPushButton* m_changeButton = nullptr;
    QLabel* m_meetCodeHelpLabel = nullptr;
    QPushButton* m_enterButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLabel* m_creditLabel = nullptr;

    CaptureLauncher m_launchCapture;
    std::unique_ptr<MeetSetup> m_setup;
    bool m_shownOnce = false;
};

}  // namespace ares
