// Where the archive lives: the option, KSX4_ARCHIVE, the default file, and
// how a location is parsed and shown (never with its password).
#include "archive/archive_location.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ksx4::archive {
namespace {

struct ParseCase {
    const char* text;
    ArchiveLocation::Engine engine;
    const char* shown;  // displayText(), or the problem
};

TEST(ArchiveLocationTest, ParsesEachKindAndShowsItWithoutPassword) {
    using E = ArchiveLocation::Engine;
    const std::vector<ParseCase> cases{
        {"none", E::None, "none"},
        {"/var/lib/a.sqlite", E::Sqlite, "/var/lib/a.sqlite"},
        {"postgresql://ann:pw%40x@db.example:6432/reports", E::Postgres,
         "postgresql://ann@db.example:6432/reports"},
        {"postgres://db/reports", E::Postgres, "postgresql://db/reports"},
        {"postgresql:///reports?host=/run/pg", E::Postgres, "postgresql:///reports?host=/run/pg"},
        {"postgresql://ann:secret@/reports?host=/tmp/s", E::Postgres,
         "postgresql://ann@/reports?host=/tmp/s"},
        {"postgresql://db", E::None, "a postgresql:// URI needs one database name after the host"},
        {"postgresql://db/r?sslmode=require", E::None,
         "unknown parameter in the postgresql:// URI: sslmode"},
        {"", E::None, "an empty archive location"},
    };
    for (const ParseCase& c : cases) {
        const auto parsed = parseArchiveLocation(QString::fromUtf8(c.text));
        if (const auto* problem = std::get_if<QString>(&parsed)) {
            EXPECT_EQ(*problem, QString::fromUtf8(c.shown)) << c.text;
            continue;
        }
        const auto& location = std::get<ArchiveLocation>(parsed);
        EXPECT_EQ(location.engine, c.engine) << c.text;
        EXPECT_EQ(location.displayText(), QString::fromUtf8(c.shown)) << c.text;
    }
    const auto withPassword =
        std::get<ArchiveLocation>(parseArchiveLocation("postgresql://ann:pw%40x@h/r"));
    EXPECT_EQ(withPassword.password, "pw@x");
    EXPECT_EQ(withPassword.user, "ann");
    EXPECT_EQ(withPassword.host, "h");
    EXPECT_EQ(withPassword.databaseName, "r");
}

TEST(ArchiveLocationTest, TheOptionComesFirstThenTheEnvironmentThenTheDataFolder) {
    auto resolvedPath = [](const std::optional<QString>& option) {
        return std::get<ArchiveLocation>(resolveArchiveLocation(option)).displayText();
    };
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::setenv("KSX4_ARCHIVE", "/env/a.sqlite", 1);
    EXPECT_EQ(resolvedPath(QStringLiteral("/opt/b.sqlite")), "/opt/b.sqlite");
    EXPECT_EQ(resolvedPath(std::nullopt), "/env/a.sqlite");
    ::setenv("KSX4_ARCHIVE", "", 1);
    EXPECT_EQ(resolvedPath(std::nullopt), "/data/home/ksx4-assistant/archive.sqlite");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(resolvedPath(std::nullopt),
              QDir::homePath() + "/.local/share/ksx4-assistant/archive.sqlite");
    ::unsetenv("KSX4_ARCHIVE");
}

}  // namespace
}  // namespace ksx4::archive
