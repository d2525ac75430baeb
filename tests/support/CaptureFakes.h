#pragma once

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/Operator.h"
#include "capture/PollTimer.h"
#include "capture/ProgramLifetime.h"
#include "platform/SerialControl.h"

namespace ares::testing {

// A serial control whose driver queue the test fills; it records how it was set up.
class FakeSerial : public SerialControl {
public:
    void SetCommPort(int16_t port) override { m_port = port; }
    int16_t CommPort() const override { return m_port; }
    void SetSettings(const std::string& settings) override { settings_ = settings; }
    void SetInputLen(int16_t length) override { inputLen = length; }
    void SetPortOpen(bool open) override {
        if (open && failOpen) throw std::runtime_error(failOpen_text);
        if (open) ++opens;
        m_open = open;
        if (open) openedPort = m_port;
    }
    bool PortOpen() const override { return m_open; }
    int InBufferCount() override {
        if (failRead) throw std::runtime_error("COM1 (/dev/pts/9): the serial device was lost");
        return m_open ? static_cast<int>(queue.size()) : 0;
    }
    std::string Input() override {
        std::string all = queue;
        queue.clear();
        return all;
    }

    std::string queue;  // bytes waiting in the driver
    std::string settings_;
    int16_t inputLen = -1;
    int16_t openedPort = 0;
    int opens = 0;
    bool failOpen = false;
    std::string failOpen_text = "COM1 (/dev/ttyS0): port in use";
    bool failRead = false;

private:
    int16_t m_port = 0;
    bool m_open = false;
};

// Answers the operator's boxes from scripts and records every box shown. While a box is
// "open", the test may run code (a tick, say) through the hooks.
class ScriptedOperator : public Operator {
public:
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        if (onMessage) onMessage(text);
    }
    int16_t AskYesNo(const std::string& question) override {
        questions.push_back(question);
        if (onQuestion) onQuestion(question);
        if (!yesNoAnswers.empty()) {
            // An empty optional stands for the dialog closed from its frame.
            const auto next = yesNoAnswers.front();
            yesNoAnswers.pop_front();
            if (next != kClosedFromFrame) YesNo_Answer = next;
        }
        return YesNo_Answer;
    }
    std::string InputBox(const std::string& prompt) override {
        prompts.push_back(prompt);
        if (inputAnswers.empty()) return "";
        std::string next = inputAnswers.front();
        inputAnswers.pop_front();
        return next;
    }
    std::string PickFile(const std::string& title) override {
        pickTitles.push_back(title);
        return pickedFile;
    }

    static constexpr int16_t kClosedFromFrame = 1;

    std::deque<int16_t> yesNoAnswers;  // -1 Yes, 0 No, kClosedFromFrame
    std::deque<std::string> inputAnswers;
    std::string pickedFile;
    int16_t YesNo_Answer = 0;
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
