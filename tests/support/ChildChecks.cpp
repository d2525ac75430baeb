#include "support/ChildChecks.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace ares::testing {
namespace {

// What the child sends back: each result as its type, line, file and message, every field
// preceded by its length.
void PutField(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

bool TakeField(std::string_view& in, std::string& field) {
    const size_t colon = in.find(':');
    if (colon == std::string_view::npos) return false;
    size_t length = 0;
    for (char c : in.substr(0, colon)) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    if (in.size() < colon + 1 + length) return false;
    field.assign(in.substr(colon + 1, length));
    in.remove_prefix(colon + 1 + length);
    return true;
}

std::string Encode(const ::testing::TestPartResultArray& results) {
    std::string out;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        PutField(out, std::to_string(static_cast<int>(result.type())));
        PutField(out, std::to_string(result.line_number()));
        PutField(out, result.file_name() ? result.file_name() : "");
        PutField(out, result.message());
    }
    return out;
}

bool SwitchToUnprivilegedUser() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedGroup) == 0 &&
           ::setuid(kUnprivilegedUser) == 0;
}

// In the child: runs the checks with their results caught, sends them and ends.
[[noreturn]] void RunChecksAndReport(const std::function<void()>& checks, bool unprivileged,
                                     int reportTo) {
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        if (unprivileged && !SwitchToUnprivilegedUser()) {
            ADD_FAILURE() << "cannot switch the child process to user " << kUnprivilegedUser;
        } else {
            try {
                checks();
            } catch (const std::exception& error) {
                ADD_FAILURE() << "exception in the child process: " << error.what();
            } catch (...) {
                ADD_FAILURE() << "exception of an unknown type in the child process";
            }
        }
    }
    const std::string report = Encode(results);
    size_t sent = 0;
    while (sent < report.size()) {
        const ssize_t n = ::write(reportTo, report.data() + sent, report.size() - sent);
        if (n <= 0) ::_exit(4);
        sent += static_cast<size_t>(n);
    }
    ::_exit(0);
}

void RunChecks(const std::function<void()>& checks, bool unprivileged) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe for the child process";
        return;
    }
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot start a child process";
        return;
    }
    if (child == 0) {
        readEnd.Reset();
        RunChecksAndReport(checks, unprivileged, writeEnd.Get());
    }
    writeEnd.Reset();
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child process running the checks did not end normally (wait status "
                      << status << ")";
    }

    std::string_view in = report;
    std::string type, line, file, message;
    while (!in.empty()) {
        if (!TakeField(in, type) || !TakeField(in, line) || !TakeField(in, file) ||
            !TakeField(in, message)) {
            ADD_FAILURE() << "the child process sent a report that cannot be read";
            break;
        }
        switch (static_cast<::testing::TestPartResult::Type>(std::stoi(type))) {
            case ::testing::TestPartResult::kSuccess:
                break;
            case ::testing::TestPartResult::kSkip:
                ADD_FAILURE_AT(file.empty() ? "(child process)" : file.c_str(), std::stoi(line))
                    << "the checks in the child process were skipped: " << message;
                break;
            case ::testing::TestPartResult::kNonFatalFailure:
            case ::testing::TestPartResult::kFatalFailure:
                ADD_FAILURE_AT(file.empty() ? "(child process)" : file.c_str(), std::stoi(line))
                    << message;
                break;
        }
    }
}

}  // namespace

void RunInChild(const std::function<void()>& checks) {
    RunChecks(checks, false);
}

void RunAsUnprivilegedUser(const std::function<void()>& checks) {
    RunChecks(checks, true);
}

void HandOverToUnprivilegedUser(const fs::path& folder) {
    if (::geteuid() != 0) return;
    const auto handOver = [](const fs::path& path) {
        if (::lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup) != 0) {
            ADD_FAILURE() << "cannot give " << path << " to user " << kUnprivilegedUser;
        }
    };
    handOver(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) handOver(entry.path());
}

}  // namespace ares::testing
