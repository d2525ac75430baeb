#include "support/CaptureRig.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "capture/AresMessage.h"
#include "store/ResultsSchema.h"
#include "support/LongMeet.h"

namespace ares::bench {

namespace fs = std::filesystem;

CaptureRig::CaptureRig()
    : m_folder(WorkBase()),
      m_dataHome(m_folder.Path() / "data"),
      m_drives(m_dataHome),
      m_database(m_drives.DriveC() / "results.db") {
    CreateResultsDatabase(m_database);
}

fs::path CaptureRig::OnlineLog() const {
    return m_drives.DriveC() / "tmp" / "ares.log";
}

std::string CaptureRig::LastBox() const {
    std::ifstream in(m_folder.Path() / "boxes.txt");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

ChildOptions CaptureRig::Capture(std::chrono::seconds length) const {
    return ChildOptions{
        {ARES_CLI_PATH, "capture", "--db", m_database.string(), "--meet", "BENCH", "--port",
         std::to_string(kPort), "--log", "--store", "--seconds", std::to_string(length.count())},
        {{"XDG_DATA_HOME", m_dataHome.string()}},
        ChildOutput::Null(),
        ChildOutput::ToFile(m_folder.Path() / "boxes.txt")};
}

ChildOptions CaptureRig::SimulateWithoutPauses(const std::string& bytes, int port,
                                               double speed) const {
    const auto log = m_folder.Path() / "console.log";
    std::ofstream(log, std::ios::binary) << bytes << "\r\n";
    return SimulateLog(log, port, speed);
}

ChildOptions CaptureRig::SimulateLog(const fs::path& log, int port, double speed) const {
    return ChildOptions{{ARES_CLI_PATH, "simulate", "--pty", "--link", std::to_string(port),
                         "--log", log.string(), "--speed", std::to_string(speed), "--keep-open"},
                        {{"XDG_DATA_HOME", m_dataHome.string()}},
                        ChildOutput::Pipe(),
                        ChildOutput::ToFile(m_folder.Path() / "simulator.txt")};
}

double CaptureRig::DatabaseKiB() const {
    std::error_code error;
    const auto bytes = fs::file_size(m_database, error);
    return error ? 0 : static_cast<double>(bytes) / 1024;
}

std::unique_ptr<ChildProcess> StartSimulator(const ChildOptions& options) {
    auto simulator = std::make_unique<ChildProcess>(options);
    if (!simulator->ReadLine(std::chrono::seconds(10))) {
        throw std::runtime_error("the simulator did not come up");
    }
    return simulator;
}

size_t LoggedMessages::Count() {
    std::ifstream in(m_log, std::ios::binary);
    if (!in) return m_messages;
    in.seekg(static_cast<std::streamoff>(m_readTo));
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto got = static_cast<size_t>(in.gcount());
        m_messages += static_cast<size_t>(std::count(buffer, buffer + got, kTerminator));
        m_readTo += got;
    }
    return m_messages;
}

double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = std::min(x.size(), y.size());
    if (n < 2) return 0;
    double meanX = 0, meanY = 0;
    for (size_t i = 0; i < n; ++i) {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double covariance = 0, variance = 0;
    for (size_t i = 0; i < n; ++i) {
        covariance += (x[i] - meanX) * (y[i] - meanY);
        variance += (x[i] - meanX) * (x[i] - meanX);
    }
    return variance == 0 ? 0 : covariance / variance;
}

}  // namespace ares::bench
