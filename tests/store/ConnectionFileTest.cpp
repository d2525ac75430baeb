// Telling a connection file from other files, and what a connection file may hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/ConnectionFile.h"
#include "store/DatabaseFileFormat.h"
#include "store/PostgresConnectionFile.h"
#include "store/StoreError.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::HasSubstr;
using testing::TempDriveMap;

TEST(ConnectionFile, IsSniffedByItsTextLikeTheOtherDatabaseFiles) {
    TempDriveMap map;
    struct Case {
        std::string content;
        DatabaseFileFormat format;
    };
    const auto connection = DatabaseFileFormat::PostgresConnectionFile;
    for (const Case& c : {
             Case{"postgresql://desk@results.local:5432/meet\n", connection},
             Case{"postgres://results.local/meet", connection},
             Case{"\r\n  host=results.local port=5432 dbname=meet user=desk\r\n", connection},
             Case{"service = meet", connection},
             // A mistyped keyword is still a connection file; reading it says what is wrong.
             Case{"hots=results.local dbname=meet", connection},
             Case{"Event 5 heat 2\r\n", DatabaseFileFormat::Unknown},
             Case{"= x", DatabaseFileFormat::Unknown},
             Case{"POSTGRESQL://x/y", DatabaseFileFormat::Unknown},
             Case{"host=x\0dbname=y"s, DatabaseFileFormat::Unknown},
             Case{"host=x dbname=y " + std::string(kConnectionFileMaxBytes, 'z'),
                  DatabaseFileFormat::Unknown},
             Case{"SQLite format 3\0host=x"s, DatabaseFileFormat::Sqlite},
         }) {
        const fs::path file = map.WriteFile("results.pg", c.content);
        EXPECT_EQ(SniffDatabaseFile(file, "c:\\results.pg"), c.format) << c.content;
    }
}

TEST(ConnectionFile, ReadingTrimsAndRefusesPasswordsAndWhatLibpqCannotRead) {
    TempDriveMap map;
    const fs::path file =
        map.WriteFile("results.pg", "\n  host=results.local dbname=meet user=desk  \r\n");
    EXPECT_EQ(ReadConnectionFile(file, "c:\\results.pg"),
              "host=results.local dbname=meet user=desk");

    struct Case {
        std::string content;
        std::string error;
    };
    for (const Case& c : {
             Case{"host=x password=secret", "it holds a password"},
             Case{"host=x password='s e c r e t' dbname=y", "it holds a password"},
             Case{"postgresql://desk:secret@x/meet", "it holds a password"},
             Case{"postgresql://x/meet?password=secret", "it holds a password"},
             // The client key's password is a secret as well.
             Case{"host=x sslpassword=secret", "it holds a password"},
             Case{"postgresql://x/meet?sslmode=require&sslpassword=secret", "it holds a password"},
             Case{"hots=x", "invalid connection option \"hots\""},
             Case{"host='x", "unterminated quoted string"},
         }) {
        map.WriteFile("results.pg", c.content);
        try {
            ReadConnectionFile(file, "c:\\results.pg");
            ADD_FAILURE() << c.content << " was accepted";
        } catch (const StoreError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Cannot use the connection file \"c:\\results.pg\": "));
            EXPECT_THAT(e.what(), HasSubstr(c.error)) << c.content;
            // The password is never repeated in a message.
            EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("secret")));
        }
    }
}

}  // namespace
}  // namespace ares
