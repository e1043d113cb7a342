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
        // Shown as it can be given again: brackets around an IPv6 address.
        {"postgresql://ann@[::1]:55439/ksx4", E::Postgres, "postgresql://ann@[::1]:55439/ksx4"},
        {"postgresql://[fe80::1%25eth0]/ksx4", E::Postgres, "postgresql://[fe80::1%25eth0]/ksx4"},
        // libpq's parameters for a team's server, shown in a fixed order.
        {"postgresql://ann:pw@db/r?sslrootcert=/etc/ksx4/team%20ca.crt&sslmode=verify-full",
         E::Postgres,
         "postgresql://ann@db/r?sslmode=verify-full&sslrootcert=/etc/ksx4/team%20ca.crt"},
        {"postgresql://db/r?sslcert=/home/a/c.crt&sslkey=/home/a/c.key&connect_timeout=10&"
         "application_name=Tank%20PC",
         E::Postgres,
         "postgresql://db/r?application_name=Tank%20PC&connect_timeout=10&sslcert=/home/a/"
         "c.crt&sslkey=/home/a/c.key"},
        // A service file entry may name the database.
        {"postgresql:///?service=team", E::Postgres, "postgresql:///?service=team"},
        {"postgresql://?service=team", E::Postgres, "postgresql:///?service=team"},
        {"postgresql://db/r?sslmode=sometimes", E::None,
         "sslmode in the postgresql:// URI is one of disable, allow, prefer, require, verify-ca, "
         "verify-full"},
        {"postgresql://db/r?connect_timeout=soon", E::None,
         "connect_timeout in the postgresql:// URI is whole seconds"},
        {"postgresql://db/r?sslrootcert=/a;b", E::None,
         "the sslrootcert in the postgresql:// URI holds a semicolon or a control character, "
         "which cannot reach the server's library"},
        {"postgresql://db/r?password=secret", E::None,
         "unknown parameter in the postgresql:// URI: password"},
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
    // What is shown is read back as the same location.
    for (const ParseCase& c : cases) {
        const auto parsed = parseArchiveLocation(QString::fromUtf8(c.text));
        const auto* location = std::get_if<ArchiveLocation>(&parsed);
        if (!location || location->engine != E::Postgres) continue;
        const auto again = std::get<ArchiveLocation>(parseArchiveLocation(location->displayText()));
        EXPECT_EQ(
            std::tie(again.user, again.host, again.port, again.databaseName, again.parameters),
            std::tie(location->user, location->host, location->port, location->databaseName,
                     location->parameters))
            << c.text;
    }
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
