#pragma once

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/CaptureStatus.h"
#include "frontend/Operator.h"
#include "frontend/PollTimer.h"
#include "frontend/ProgramLifetime.h"
#include "platform/SerialControl.h"
#include "platform/SerialDeviceLost.h"

namespace ares::testing {

// A serial control whose driver queue the test fills; it records how it was set up.
class FakeSerial : public SerialControl {
public:
    void SetPortNumber(int16_t port) override { m_port = port; }
    int16_t PortNumber() const override { return m_port; }
    void SetLineSettings(const LineSettings& lineSettings) override { settings = lineSettings; }
    void Open() override {
        if (m_unplugged) {
            throw std::runtime_error("Cannot open COM1 (/dev/pts/9): the device does not exist");
        }
        if (failOpen) throw std::runtime_error(failOpenText);
        ++opens;
        m_open = true;
        openedPort = m_port;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    int BytesWaiting() override {
        if (failRead) throw std::runtime_error("COM1 (/dev/pts/9): cannot read: Invalid argument");
        if (m_open && m_unplugged) Lose();
        return m_open ? static_cast<int>(queue.size()) : 0;
    }
    std::string ReadAll() override {
        if (m_open && m_unplugged) Lose();
        std::string all = queue;
        queue.clear();
        return all;
    }

    // The adapter is pulled: what waits in it is gone, the next read finds the device lost,
    // and opening fails until it is plugged in again, empty.
    void Unplug() {
        m_unplugged = true;
        queue.clear();
    }
    void PlugIn() {
        m_unplugged = false;
        queue.clear();
    }

    std::string queue;  // bytes waiting in the driver
    LineSettings settings;
    int16_t openedPort = 0;
    int opens = 0;
    bool failOpen = false;
    std::string failOpenText = "COM1 (/dev/ttyS0): port in use";
    bool failRead = false;

private:
    void Lose() {
        m_open = false;
        throw SerialDeviceLost(
            "COM1 (/dev/pts/9): the serial device was lost (Input/output error)");
    }

    int16_t m_port = 0;
    bool m_open = false;
    bool m_unplugged = false;
};

// Answers the operator's boxes from scripts and records every box shown. While a box is
// "open", the test may run code (a tick, say) through the hooks: onQuestion for the yes/no
// question, the input box and the file selection alike, with its text or title.
class ScriptedOperator : public Operator {
public:
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        if (onMessage) onMessage(text);
    }
    // How the operator leaves the question: a dialog closed from its frame leaves the answer
    // given last.
    enum class Reply { Yes, No, ClosedFromFrame };

    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        if (onQuestion) onQuestion(question);
        if (!replies.empty()) {
            const Reply next = replies.front();
            replies.pop_front();
            if (next != Reply::ClosedFromFrame) lastAnswer = next == Reply::Yes;
        }
        return lastAnswer;
    }
    std::string AskText(const std::string& prompt) override {
        prompts.push_back(prompt);
        if (onQuestion) onQuestion(prompt);
        if (inputAnswers.empty()) return "";
        std::string next = inputAnswers.front();
        inputAnswers.pop_front();
        return next;
    }
    std::string PickFile(const std::string& title) override {
        pickTitles.push_back(title);
        if (onQuestion) onQuestion(title);
        return pickedFile;
    }

    std::deque<Reply> replies;
    std::deque<std::string> inputAnswers;
    std::string pickedFile;
    bool lastAnswer = false;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> prompts;
    std::vector<std::string> pickTitles;
    std::function<void(const std::string&)> onMessage;
    std::function<void(const std::string&)> onQuestion;
};

class FakeTimer : public PollTimer {
public:
    void SetInterval(int milliseconds) override { interval = milliseconds; }
    void SetEnabled(bool on) override { enabled = on; }
    bool Ticking() const { return enabled && interval > 0; }

    int interval = 0;
    bool enabled = true;  // designed enabled, with no interval
};

// Keeps every capture status it is shown.
class RecordedStatus : public CaptureStatusDisplay {
public:
    void ShowCaptureStatus(const CaptureStatus& status) override { shown.push_back(status); }
    std::vector<CaptureStatus> shown;
};

class FakeLifetime : public ProgramLifetime {
public:
    void EndProgram(int status) override {
        ++ends;
        exitStatus = status;
    }
    int ends = 0;
    int exitStatus = -1;
};

}  // namespace ares::testing
