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
class CaptureIntroWindow : public QWidget, private SetupWindow {
    Q_OBJECT

public:
    // Shows the capture window modally and returns when it has closed.
    using CaptureLauncher =
        std::function<void(const std::string& databasePath, const std::string& meetCode,
                           const std::string& lineSettings)>;

    CaptureIntroWindow(const DriveMap& drives, Operator& op, ProgramLifetime& lifetime,
                       CaptureLauncher launchCapture);
    ~CaptureIntroWindow() override;

    MeetSetup& Setup() { return *m_setup; }

    QLabel* Label1 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* DbName = nullptr;
    QPushButton* Command1 = nullptr;  // "Browse"
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* DbCode = nullptr;
    QPushButton* Command2 = nullptr;  // "Change"
    QLabel* Label6 = nullptr;
    QPushButton* Command3 = nullptr;  // "Enter"
    QPushButton* Command4 = nullptr;  // "Exit"
    QLabel* Label2 = nullptr;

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
                           const std::string& lineSettings) override;

    void BuildControls();

    CaptureLauncher m_launchCapture;
    std::unique_ptr<MeetSetup> m_setup;
    bool m_shownOnce = false;
};

}  // namespace ares
