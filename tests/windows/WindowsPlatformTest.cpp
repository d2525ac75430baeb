// The platform layer on Windows: files, their identity, paths and COM ports as Windows
// names them, serial settings. Run under Wine in CI.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/DriveMap.h"
#include "platform/FileExists.h"
#include "platform/FileIdentity.h"
#include "platform/HostFile.h"
#include "platform/LineSettings.h"
#include "platform/SerialPortList.h"
#include "platform/WindowsPortListener.h"
#include "platform/WindowsSerialPort.h"
#include "windows/WindowsFolder.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::WindowsFolder;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowsHostFile, AppendsCreatesExclusivelyReadsAndReplacesInOneStep) {
    const WindowsFolder folder;
    const fs::path log = folder.Path() / "ares.log";
    HostFile(log, HostFile::Mode::Append).WriteAll("first\r\n");
    {
        HostFile again(log, HostFile::Mode::Append);
        again.WriteAll("second\r\n");
        again.Flush();
        again.Close();
    }
    EXPECT_EQ(Contents(log), "first\r\nsecond\r\n");

    {
        HostFile reader(log, HostFile::Mode::Read);
        EXPECT_EQ(reader.RegularFileSize(), std::optional<uint64_t>(15));
        char buffer[64];
        EXPECT_EQ(std::string(buffer, reader.Read(buffer, sizeof buffer)), "first\r\nsecond\r\n");
        EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
    }

    try {
        HostFile(log, HostFile::Mode::CreateNew);
        ADD_FAILURE() << "an existing file was opened as a new one";
    } catch (const std::system_error& error) {
        EXPECT_TRUE(HostFile::AlreadyExists(error)) << error.code().message();
    }
    try {
        HostFile(folder.Path() / "missing" / "x.log", HostFile::Mode::Append);
        ADD_FAILURE() << "a file in a missing folder was opened";
    } catch (const std::system_error& error) {
        EXPECT_FALSE(HostFile::AlreadyExists(error));
        // The system's own words, not an empty text or "Success".
        EXPECT_GT(error.code().message().size(), 5u);
        EXPECT_THAT(error.code().message(), ::testing::Not(HasSubstr("Success")));
    }

    const fs::path next = folder.Path() / "settings.new";
    HostFile written(next, HostFile::Mode::Truncate);
    written.WriteAll("\"M1\"\r\n");
    written.Close();
    PutFileInPlace(next, log);
    EXPECT_EQ(Contents(log), "\"M1\"\r\n");
    EXPECT_FALSE(fs::exists(next));
}

TEST(WindowsFileIdentity, FollowsTheFileNotTheName) {
    const WindowsFolder folder;
    const fs::path database = folder.Path() / "meet.db";
    std::ofstream(database) << "x";
    const std::optional<FileIdentity> first = IdentityOf(database);
    ASSERT_TRUE(first);
    EXPECT_EQ(IdentityOf(database), first);
    fs::rename(database, folder.Path() / "moved.db");
    std::ofstream(database) << "y";
    EXPECT_NE(IdentityOf(database), first) << "another file now stands at the name";
    EXPECT_EQ(IdentityOf(folder.Path() / "moved.db"), first);
    EXPECT_EQ(IdentityOf(folder.Path() / "none.db"), std::nullopt);
}

TEST(WindowsDriveMap, TakesWindowsPathsAsTheyAreAndComPortsAsDevices) {
    const WindowsFolder folder;
    const DriveMap drives(folder.Path());
    EXPECT_EQ(drives.Resolve("c:\\meets\\..\\results.db"), fs::path("C:\\results.db"));
    EXPECT_EQ(drives.Resolve(folder.Text("meet.db")), folder.Path() / "meet.db");
    EXPECT_EQ(drives.Resolve("\\\\?\\unix\\tmp\\x.db"), std::nullopt);
    EXPECT_EQ(drives.Resolve(""), std::nullopt);
    EXPECT_EQ(drives.ComPortDevice(5), fs::path("\\\\.\\COM5"));
    EXPECT_THAT(drives.Drives(), ::testing::Contains('c'));
    // The communications log's folder is there, as on every machine the program ran on.
    EXPECT_TRUE(fs::is_directory("C:\\tmp"));

    std::ofstream(folder.Path() / "there.db") << "x";
    EXPECT_TRUE(FileExists(drives, folder.Text("there.db")));
    EXPECT_FALSE(FileExists(drives, folder.Text("gone.db")));
    EXPECT_FALSE(FileExists(drives, folder.Text("")));  // a folder is not a file
}

TEST(WindowsSerialPort, TakesTheWindowsSpeedsAndNamesAMissingPort) {
    EXPECT_EQ(ParseLineSettings("14400,M,7,2").Value(), (LineSettings{14400, Parity::Mark, 7, 2}));
    EXPECT_EQ(ParseLineSettings("9600,e,7,1").Value().parity, Parity::Even);
    EXPECT_FALSE(ParseLineSettings("9601,N,8,1"));

    const WindowsFolder folder;
    const DriveMap drives(folder.Path());
    WindowsSerialPort port(drives);
    port.SetPortNumber(250);
    try {
        port.Open();
        ADD_FAILURE() << "COM250 opened";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("Cannot open COM250: "));
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_THROW(port.ReadAll(), std::runtime_error);
    EXPECT_THROW(port.SetPortNumber(0), std::runtime_error);
}

TEST(WindowsPortListener, TheSystemsPortsAreListedOnceInOrderAndAMissingOneIsRefused) {
    const WindowsFolder folder;
    const DriveMap drives(folder.Path());
    int last = 0;
    for (const SerialPortInfo& port : ListSerialPorts(drives)) {
        EXPECT_GT(port.comPort, last) << port.Describe();
        EXPECT_EQ(port.device, *drives.ComPortDevice(port.comPort));
        last = port.comPort;
    }
    EXPECT_EQ(NextFreeComPort(drives), 0) << "Windows numbers its ports itself";

    WindowsPortListener listener;
    try {
        listener.Open(SerialPortInfo{250, *drives.ComPortDevice(250), {}});
        ADD_FAILURE() << "COM250 opened";
    } catch (const PortUnavailable& refusal) {
        EXPECT_EQ(std::string(refusal.what()), "the device does not exist");
    }
}

}  // namespace
}  // namespace ares
