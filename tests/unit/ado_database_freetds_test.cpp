// The connection against the real FreeTDS driver: a server that is not there, and
// stand-in servers on 127.0.0.1 that read what the driver sends when it logs in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "convert/utf.h"
#include "export/ado_database.h"
#include "fake_tds_server.h"
#include "odbc_drivers.h"

namespace pendrel {
namespace {

using namespace std::chrono_literals;

std::u16string Decimal(unsigned value) { return FromUtf8(std::to_string(value)); }

ServerLogin LoginTo(std::u16string server, const std::filesystem::path& driver) {
    ServerLogin login;
    login.serverName = std::move(server);
    login.databaseName = u"Restored";
    login.userName = u"sa";
    login.password = u"Pa;ss=w0rd";
    login.driver = driver.u16string();
    return login;
}

TEST(AdoDatabaseFreeTds, AServerThatIsNotThereGivesTheDriversDescription) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kFreeTdsLibrary);
    const test::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    ServerLogin login = LoginTo(u"127.0.0.1," + Decimal(closed.port()), driver);
    login.password = u"Pa;ss}w=rd1";

    std::u16string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenServerConnection(login, error), nullptr);
    // A guard against hanging, not a measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_NE(error.find(u"Unable to connect"), std::u16string::npos) << ToUtf8(error);

    std::u16string ignored;
    CADODataBase database;
    database.SetConnectionTimeout(kServerLoginTimeoutSeconds);
    EXPECT_FALSE(database.Open(*BuildServerConnectionString(login, ignored)));
    EXPECT_FALSE(database.IsOpen());
    EXPECT_TRUE(database.ErrorCode().starts_with(u"08")) << ToUtf8(database.ErrorCode());
    EXPECT_EQ(database.ErrorDescription(), error);
    const std::u16string& report = database.ErrorReport();
    EXPECT_NE(report.find(u"\tSource = [FreeTDS]"), std::u16string::npos) << ToUtf8(report);
    EXPECT_NE(report.find(u"PWD={***}"), std::u16string::npos) << ToUtf8(report);
    for (const std::u16string& text : {error, database.ErrorDescription(), report, database.ConnectionString()}) {
        EXPECT_EQ(text.find(u"Pa;ss"), std::u16string::npos) << ToUtf8(text);
    }
    // Nothing is sent without a connection.
    EXPECT_FALSE(database.Execute(u"SELECT 1"));
    EXPECT_EQ(database.ErrorCode(), u"08003");
}

TEST(AdoDatabaseFreeTds, TheLoginReachesTheServerWithEveryValueIntact) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kFreeTdsLibrary);
    const test::FakeTdsServer server;
    ASSERT_TRUE(server.listening());
    const std::u16string port = Decimal(server.port());
    const struct {
        std::u16string serverName;
        std::u16string user;
        std::u16string password;
        std::u16string database;
    } cases[] = {
        {u"127.0.0.1," + port, u"sa", u"pa;ss=word", u"Restored"},
        {u"tcp:127.0.0.1," + port, u"re;covery", u"p}w=x{y}", u"Re;stored=Db"},
        {u"(local)," + port, u"u=ser}", u"", u"Sales}2008"},
        {u"localhost\\IGNORED," + port, u"\u0110or\u0111e", u"p\u00e4ss \u0110", u" Zg\u00fcr "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.serverName + u" " + c.user));
        ServerLogin login = LoginTo(c.serverName, driver);
        login.userName = c.user;
        login.password = c.password;
        login.databaseName = c.database;
        const std::size_t before = server.logins().size();
        std::u16string error;
        EXPECT_EQ(OpenServerConnection(login, error), nullptr);
        // The server's refusal comes back as the description.
        EXPECT_NE(error.find(u"Login failed for user '" + c.user + u"'."), std::u16string::npos) << ToUtf8(error);

        const std::vector<test::TdsLogin> logins = server.logins();
        ASSERT_EQ(logins.size(), before + 1);
        const test::TdsLogin& sent = logins.back();
        EXPECT_EQ(ToUtf8(sent.userName), ToUtf8(c.user));
        EXPECT_EQ(ToUtf8(sent.password), ToUtf8(c.password));
        EXPECT_EQ(ToUtf8(sent.database), ToUtf8(c.database));
        EXPECT_EQ(ToUtf8(sent.appName), "Pendrel");
        EXPECT_FALSE(sent.integratedSecurity);
    }
}

TEST(AdoDatabaseFreeTds, AnInstanceNameIsLookedUpWithTheBrowserService) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kFreeTdsLibrary);
    const test::FakeTdsServer server;
    ASSERT_TRUE(server.listening());
    const test::FakeBrowserService browser(server.port());
    if (!browser.listening()) GTEST_SKIP() << "UDP port 1434 is taken here; the instance look-up cannot be tested";

    std::u16string error;
    EXPECT_EQ(OpenServerConnection(LoginTo(u"127.0.0.1\\RESTORE", driver), error), nullptr);
    EXPECT_EQ(browser.requestedInstances(), (std::vector<std::string>{"RESTORE"}));
    const std::vector<test::TdsLogin> logins = server.logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].userName, u"sa");
    EXPECT_EQ(logins[0].password, u"Pa;ss=w0rd");
}

TEST(AdoDatabaseFreeTds, WindowsAuthenticationNeverSendsTheDialogsLogin) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kFreeTdsLibrary);
    // No Kerberos ticket: the driver must give up rather than log in some other way.
    ::setenv("KRB5CCNAME", "FILE:/nonexistent/pendrel-no-ticket", 1);
    const test::FakeTdsServer server;
    ASSERT_TRUE(server.listening());
    ServerLogin login = LoginTo(u"127.0.0.1," + Decimal(server.port()), driver);
    login.windowsAuthentication = true;  // the user and password fields keep what was typed before

    std::u16string error;
    EXPECT_EQ(OpenServerConnection(login, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_GE(server.preLogins(), 1);
    EXPECT_TRUE(server.logins().empty());
}

}  // namespace
}  // namespace pendrel
