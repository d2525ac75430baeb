// Start-up of the real desktop program: from its launch to its set-up window shown. The
// program reads no command line and no environment variable of its own, so it is watched
// from outside: under Xvfb (an X server without a screen), a client of our own asks the X
// server for the root window's substructure events, launches the program, and takes
//   - the time of the MapNotify of the window titled "Data Capture Module" (shown), and
//   - the time a corner of that window first reads back in its own light cyan (painted).
// A first launch warms the file cache and is not counted.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/BenchOptions.h"
#include "support/ChildProcess.h"
#include "support/Figure.h"
#include "support/MedianReporter.h"
#include "support/TempFolder.h"

namespace {

using namespace ares::bench;
using Clock = std::chrono::steady_clock;

constexpr const char* kSetUpTitle = "Data Capture Module";
constexpr uint32_t kLightCyan = 0xC0FFFF;  // the set-up window's background, 24-bit

// An Xvfb of our own on a free display number, and a connection to it.
class VirtualDisplay {
public:
    VirtualDisplay()
        : m_server({{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset"},
                    {},
                    ChildOutput::Pipe(),
                    ChildOutput::Null()}) {
        const auto number = m_server.ReadLine(std::chrono::seconds(20));
        if (!number) throw std::runtime_error("Xvfb did not start");
        m_name = ":" + *number;
        m_connection = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            throw std::runtime_error("cannot connect to Xvfb on " + m_name);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &events);
        xcb_flush(m_connection);
    }
    ~VirtualDisplay() {
        if (m_connection != nullptr) xcb_disconnect(m_connection);
        m_server.Signal(SIGTERM);
        m_server.WaitFor(std::chrono::seconds(5));
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return m_name; }

    // Events that came before this point are of an earlier launch.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) std::free(event);
    }

    // Waits for a top-level window with this title to be mapped; its id, or nothing by the
    // deadline.
    std::optional<xcb_window_t> WaitForMapped(const std::string& title,
                                              Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (event == nullptr) {
                pollfd ready{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                ::poll(&ready, 1, 5);
                continue;
            }
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                   &std::free);
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (Title(mapped->window) == title) return mapped->window;
        }
        return std::nullopt;
    }

    // The pixel near the window's bottom right corner, or nothing when it cannot be read.
    std::optional<uint32_t> CornerPixel(xcb_window_t window) {
        const auto geometry = Reply(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        if (!geometry || geometry->width < 4 || geometry->height < 4) return std::nullopt;
        const auto image = Reply(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                          static_cast<int16_t>(geometry->width - 3),
                          static_cast<int16_t>(geometry->height - 3), 1, 1, ~0u),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
        uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(image.get()), sizeof pixel);
        return pixel & 0xFFFFFF;
    }

private:
    template <typename T>
    static std::unique_ptr<T, decltype(&std::free)> Reply(T* reply) {
        return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
    }

    std::string Title(xcb_window_t window) {
        const auto reply =
            Reply(xcb_get_property_reply(m_connection,
                                         xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME,
                                                          XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                         nullptr));
        if (!reply) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    ChildProcess m_server;
    std::string m_name;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

struct Launch {
    double shownMs = 0;
    double paintedMs = 0;
    long residentKiB = 0;  // the program's peak so far, at its set-up window
};

Launch LaunchOnce(VirtualDisplay& display) {
    const TempFolder home(WorkBase());
    display.Drain();
    ChildProcess program({{ARES_DESKTOP_PATH},
                          {{"DISPLAY", display.Name()},
                           {"XDG_DATA_HOME", home.Path().string()},
                           {"QT_QPA_PLATFORM", "xcb"}},
                          ChildOutput::Null(),
                          ChildOutput::Null()});
    const auto deadline = program.Started() + std::chrono::seconds(20);
    const auto window = display.WaitForMapped(kSetUpTitle, deadline);
    if (!window) throw std::runtime_error("the set-up window was not shown within 20 s");
    const auto shown = Clock::now();
    while (display.CornerPixel(*window) != kLightCyan) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the set-up window was never painted");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto painted = Clock::now();
    const auto ms = [&](Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - program.Started()).count();
    };
    const Launch launch{ms(shown), ms(painted), StatusValue(program.Pid(), "VmHWM").value_or(0)};
    program.Signal(SIGTERM);
    program.Wait();
    return launch;
}

void BM_StartUp(benchmark::State& state, VirtualDisplay* display) {
    for (auto _ : state) {
        try {
            const Launch launch = LaunchOnce(*display);
            state.SetIterationTime(launch.paintedMs / 1e3);
            state.counters["shown_ms"] = launch.shownMs;
            state.counters["painted_ms"] = launch.paintedMs;
            state.counters["resident_mib"] = static_cast<double>(launch.residentKiB) / 1024;
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (const auto status = InitializeBenchmarks(
            argc, argv, "the desktop program's start-up under Xvfb", &options)) {
        return *status;
    }

    VirtualDisplay display;
    try {
        LaunchOnce(display);  // warms the file cache
    } catch (const std::exception& failure) {
        std::cout << "first launch: " << failure.what() << std::endl;
    }
    const int launches = options.quick ? 3 : 15;
    benchmark::RegisterBenchmark("start_up", BM_StartUp, &display)
        ->Iterations(1)
        ->Repetitions(launches)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string over = ", median of " + std::to_string(launches) + " launches";
    if (const auto shown = reporter.MedianCounter("start_up", "shown_ms")) {
        PrintFigure("desktop program launch to set-up window shown (Xvfb)" + over, *shown, "ms",
                    Limit::AtMost, 300);
        PrintInfo("  launch to set-up window painted" + over,
                  *reporter.MedianCounter("start_up", "painted_ms"), "ms");
        PrintInfo("  launch to set-up window painted, slowest",
                  *reporter.MaxCounter("start_up", "painted_ms"), "ms");
        PrintInfo("desktop program resident size at the set-up window (Xvfb)",
                  *reporter.MedianCounter("start_up", "resident_mib"), "MiB");
    } else {
        PrintNotMeasured("desktop program launch to set-up window shown (Xvfb)" + over,
                         reporter.WhyMissing("start_up"));
    }
    return 0;
}
