#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <string_view>

namespace ares {

class DriveMap;

// The drive list: a drop-down of the machine's drives (c:, and a drive for every link the
// drive map holds). Its drive reads as the letter and a colon ("c:").
//
// Events are plain callbacks run at once, nested inside the step that caused them. Failures
// of the operator's own picks go to onFailure; failures of a setting from code are thrown to
// the code that set it.
class DriveListControl : public QComboBox {
    Q_OBJECT

public:
    explicit DriveListControl(const DriveMap& drives, QWidget* parent = nullptr);

    // "c:": lowercase letter and colon.
    std::string Drive() const;

    // Selects the drive that text begins with (a bare drive "z:" or a full path "z:\data")
    // and raises onChange when it is a different drive from the one shown. Throws
    // std::runtime_error, with the platform's text, when text does not begin with a letter
    // and a colon or the letter names no drive of the machine. A drive whose folder is
    // missing can be selected: opening it is what fails.
    void SetDrive(std::string_view text);

    std::function<void()> onChange;
    std::function<void(const std::string& text)> onFailure;

protected:
    // The drive map can gain or lose links while the program runs: the list is read afresh
    // each time it drops down.
    void showPopup() override;

private:
    void Fill();
    void ShowDriveSelected();
    void OperatorPicked(int row);

    const DriveMap& m_drives;
    char m_drive = 'c';
};

}  // namespace ares
