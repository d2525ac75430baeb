// ODBC connection strings: how they are read, told apart from libpq's, and what a connection
// file may hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "store/ConnectionFile.h"
#include "store/DatabaseFileFormat.h"
#include "store/OdbcConnectionString.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::StoreErrorOf;
using testing::TempDriveMap;

using Attributes = std::vector<std::pair<std::string, std::string>>;

Attributes Parsed(const std::string& text) {
    Attributes attributes;
    for (const OdbcAttribute& a : ParseOdbcConnectionString(text, "x")) {
        attributes.emplace_back(a.key, a.value);
    }
    return attributes;
}

TEST(OdbcConnectionString, IsReadAsTheDriverManagerReadsIt) {
    struct Case {
        std::string text;
        Attributes attributes;
    };
    for (const Case& c : {
             Case{"DSN=meet", {{"DSN", "meet"}}},
             Case{"Driver={SQLite3};Database=/srv/meet.db;",
                  {{"Driver", "SQLite3"}, {"Database", "/srv/meet.db"}}},
             Case{" Driver = {PostgreSQL Unicode} ; Server=10.0.0.5 ;Port=5432",
                  {{"Driver", "PostgreSQL Unicode"}, {"Server", "10.0.0.5"}, {"Port", "5432"}}},
             // Braces keep ';' and '=' inside a value; a doubled '}' is one.
             Case{"Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ={c:\\a;b}}c.mdb}",
                  {{"Driver", "Microsoft Access Driver (*.mdb, *.accdb)"},
                   {"DBQ", "c:\\a;b}c.mdb"}}},
             Case{"DSN=meet;;UID=desk", {{"DSN", "meet"}, {"UID", "desk"}}},
         }) {
        EXPECT_EQ(Parsed(c.text), c.attributes) << c.text;
    }
    for (const auto& [text, error] : {
             std::pair{"Driver={SQLite3;Database=x", "a value in braces is never closed"},
             std::pair{"DSN=meet;Database", "\"Database\" has no '='"},
             std::pair{"=meet", "an attribute has no key"},
             std::pair{"Driver={SQLite3}x;Database=y", "text follows the braces of Driver"},
         }) {
        EXPECT_THAT(StoreErrorOf([&] { ParseOdbcConnectionString(text, "Cannot use x"); }),
                    HasSubstr(error))
            << text;
    }
}

TEST(OdbcConnectionString, IsToldApartFromLibpqByItsFirstKeyAlone) {
    for (const char* odbc :
         {"DSN=meet", "driver={SQLite3};Database=x", "  FileDSN=/srv/meet.dsn", "Dsn = meet"}) {
        EXPECT_TRUE(BeginsAsOdbcConnectionString(odbc)) << odbc;
    }
    for (const char* libpq : {"host=x dbname=y", "postgresql://x/y", "service=meet",
                              "dbname=driver", "UID=desk;DSN=meet", ""}) {
        EXPECT_FALSE(BeginsAsOdbcConnectionString(libpq)) << libpq;
    }

    TempDriveMap map;
    for (const auto& [content, format] : {
             std::pair{"Driver={SQLite3};Database=/srv/meet.db\n",
                       DatabaseFileFormat::OdbcConnectionFile},
             std::pair{"DSN=meet", DatabaseFileFormat::OdbcConnectionFile},
             std::pair{"host=x dbname=y", DatabaseFileFormat::PostgresConnectionFile},
         }) {
        const std::filesystem::path file = map.WriteFile("results.conn", content);
        EXPECT_EQ(SniffDatabaseFile(file, "c:\\results.conn"), format) << content;
    }
}

TEST(OdbcConnectionString, FileIsRefusedWithAPasswordWithoutShowingItOrWithoutADataSource) {
    TempDriveMap map;
    const std::filesystem::path good =
        map.WriteFile("good.conn", "\r\n Driver={SQLite3};Database=/srv/meet.db \n");
    EXPECT_EQ(ReadOdbcConnectionFile(good, "c:\\good.conn"),
              "Driver={SQLite3};Database=/srv/meet.db");
    // An empty password says nothing secret; the driver asks nobody (no prompt).
    EXPECT_NO_THROW(CheckOdbcConnectionString("DSN=meet;PWD=", "x"));
    // libpq options without a secret pass: a password file named is no password.
    EXPECT_NO_THROW(CheckOdbcConnectionString(
        "DSN=meet;pqopt={sslmode=require passfile='/srv/pgpass' password=}", "x"));

    for (const auto& [content, error] : {
             std::pair{"DSN=meet;UID=desk;PWD=s3cret", "it holds a password"},
             std::pair{"Driver={PostgreSQL Unicode};password={s3cret;x}", "it holds a password"},
             std::pair{"DSN=meet;Pwd = s3cret", "it holds a password"},
             std::pair{"DSN=meet;SSLPassword=s3cret", "it holds a password"},
             // psqlODBC passes pqopt on to libpq, password and all.
             std::pair{"DSN=meet;pqopt={sslmode=require password=s3cret}", "it holds a password"},
             std::pair{"DSN=meet;PQOPT={sslpassword = 's3cret x'}", "it holds a password"},
             std::pair{"DSN=meet;pqopt={PassWord='s3\\'cret'}", "it holds a password"},
             std::pair{"DSN={meet", "never closed"},
         }) {
        const std::filesystem::path file = map.WriteFile("bad.conn", content);
        const std::string message =
            StoreErrorOf([&] { ReadOdbcConnectionFile(file, "c:\\bad.conn"); });
        EXPECT_THAT(message, HasSubstr("Cannot use the connection file \"c:\\bad.conn\""));
        EXPECT_THAT(message, HasSubstr(error));
        EXPECT_THAT(message, Not(HasSubstr("s3cret")));
    }
    EXPECT_THAT(StoreErrorOf([] { CheckOdbcConnectionString("Database=/srv/meet.db", "x"); }),
                HasSubstr("it names no data source"));
}

TEST(OdbcConnectionString, AccessFileIsNamedInBracesWhateverItsPathHolds) {
    EXPECT_EQ(AccessConnectionString("c:\\meets\\swim;2026}.mdb"),
              "Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ={c:\\meets\\swim;2026}}.mdb}");
    const std::vector<OdbcAttribute> read =
        ParseOdbcConnectionString(AccessConnectionString("c:\\meets\\swim;2026}.mdb"), "x");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].value, "c:\\meets\\swim;2026}.mdb");
}

}  // namespace
}  // namespace ares
