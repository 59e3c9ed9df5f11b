// The FreeTDS connection string of the saving-mode fields: server name forms,
// authentication, quoting of values holding ; } =, and the masked form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/utf.h"
#include "export/connection_string.h"

namespace pendrel {
namespace {

std::string Text(std::u16string_view text) { return ToUtf8(text); }

ServerLogin SqlLogin(std::u16string server, std::u16string password = u"secret") {
    ServerLogin login;
    login.serverName = std::move(server);
    login.databaseName = u"Restored";
    login.userName = u"sa";
    login.password = std::move(password);
    return login;
}

std::u16string Built(const ServerLogin& login) {
    std::u16string error;
    const std::optional<std::u16string> text = BuildServerConnectionString(login, error);
    EXPECT_TRUE(text.has_value()) << Text(error);
    return text.value_or(u"");
}

std::optional<std::u16string> ValueOf(std::u16string_view text, std::u16string_view key) {
    std::optional<std::u16string> found;
    for (const OdbcAttribute& attribute : ParseConnectionString(text)) {
        if (attribute.key == key) {
            EXPECT_FALSE(found.has_value()) << "two " << Text(key) << " in " << Text(text);
            found = attribute.value;
        }
    }
    return found;
}

TEST(ConnectionString, ServerNameForms) {
    const struct {
        std::u16string name;
        std::u16string host;
        std::u16string instance;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {u"SQLHOST", u"SQLHOST", u"", std::nullopt},
        {u"  sqlhost  ", u"sqlhost", u"", std::nullopt},
        {u"10.0.0.5,1500", u"10.0.0.5", u"", 1500},
        {u"sqlhost , 1500", u"sqlhost", u"", 1500},
        {u"sqlhost\\SQLEXPRESS", u"sqlhost", u"SQLEXPRESS", std::nullopt},
        // A port wins over the instance name, as with SQL Server's own tools.
        {u"sqlhost\\SQLEXPRESS,1500", u"sqlhost", u"", 1500},
        {u"(local)", u"localhost", u"", std::nullopt},
        {u"(LOCAL)\\Inst", u"localhost", u"Inst", std::nullopt},
        {u".", u"localhost", u"", std::nullopt},
        {u".\\SQLEXPRESS", u"localhost", u"SQLEXPRESS", std::nullopt},
        {u"tcp:sqlhost,1433", u"sqlhost", u"", 1433},
        {u"TCP:(local),65535", u"localhost", u"", 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.name));
        std::u16string error;
        const std::optional<ServerAddress> address = ParseServerName(c.name, error);
        ASSERT_TRUE(address.has_value()) << Text(error);
        EXPECT_EQ(Text(address->host), Text(c.host));
        EXPECT_EQ(Text(address->instance), Text(c.instance));
        EXPECT_EQ(address->port, c.port);
    }
}

TEST(ConnectionString, ServerNamesThatReachNoServer) {
    const struct {
        std::u16string name;
        std::string reason;
    } cases[] = {
        {u"", "Enter the name of the SQL Server"},
        {u"   ", "Enter the name of the SQL Server"},
        {u"sqlhost,0", "not a TCP port"},
        {u"sqlhost,65536", "not a TCP port"},
        {u"sqlhost,14x3", "not a TCP port"},
        {u"sqlhost,", "not a TCP port"},
        {u"sqlhost\\", "no instance name"},
        {u"\\SQLEXPRESS", "no host name"},
        {u",1433", "no host name"},
        {u"np:\\\\sqlhost\\pipe\\sql\\query", "only TCP"},
        {u"lpc:(local)", "only TCP"},
        {u"admin:sqlhost", "only TCP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.name));
        std::u16string error;
        EXPECT_FALSE(ParseServerName(c.name, error).has_value());
        EXPECT_NE(Text(error).find(c.reason), std::string::npos) << Text(error);
    }
}

TEST(ConnectionString, FreeTdsStringOfTheFields) {
    ServerLogin windows = SqlLogin(u"sqlhost");
    windows.windowsAuthentication = true;  // the dialog keeps the login fields; they are not sent
    ServerLogin path = SqlLogin(u"sqlhost\\SQLEXPRESS");
    path.driver = u"/usr/lib/odbc/libtdsodbc.so";
    const struct {
        ServerLogin login;
        std::u16string expected;
    } cases[] = {
        {SqlLogin(u"sqlhost"), u"DRIVER={FreeTDS};SERVER={sqlhost};PORT={1433};TDS_Version={7.4};"
                               u"DATABASE={Restored};UID={sa};PWD={secret};APP={Pendrel};"},
        {SqlLogin(u"sqlhost,1500"), u"DRIVER={FreeTDS};SERVER={sqlhost};PORT={1500};TDS_Version={7.4};"
                                    u"DATABASE={Restored};UID={sa};PWD={secret};APP={Pendrel};"},
        {SqlLogin(u"(local)"), u"DRIVER={FreeTDS};SERVER={localhost};PORT={1433};TDS_Version={7.4};"
                               u"DATABASE={Restored};UID={sa};PWD={secret};APP={Pendrel};"},
        {path, u"DRIVER={/usr/lib/odbc/libtdsodbc.so};SERVER={sqlhost\\SQLEXPRESS};TDS_Version={7.4};"
               u"DATABASE={Restored};UID={sa};PWD={secret};APP={Pendrel};"},
        {windows, u"DRIVER={FreeTDS};SERVER={sqlhost};PORT={1433};TDS_Version={7.4};DATABASE={Restored};"
                  u"Trusted_Connection={Yes};APP={Pendrel};"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.expected));
        EXPECT_EQ(Text(Built(c.login)), Text(c.expected));
    }
}

TEST(ConnectionString, ValuesHoldingSeparatorsStayOneValue) {
    const struct {
        std::u16string value;
        std::u16string written;
    } cases[] = {
        {u"a;b", u"{a;b}"},
        {u"a=b", u"{a=b}"},
        {u"x;UID=admin", u"{x;UID=admin}"},
        {u"", u"{}"},
        {u" spaced ", u"{ spaced }"},
        {u"p\u00e4\u0110", u"{p\u00e4\u0110}"},
        // "}" without ";": bare, which FreeTDS 1.3 and the ODBC rules read alike.
        {u"a}b", u"a}b"},
        {u"x}=y", u"x}=y"},
        // "}" with ";" or at a brace-quoted start: braces, "}" doubled.
        {u"a};b", u"{a}};b}"},
        {u"{a}", u"{{a}}}"},
        {u" a}", u"{ a}}}"},
        {u"}}", u"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.value));
        EXPECT_EQ(Text(QuoteOdbcValue(c.value)), Text(c.written));

        ServerLogin login = SqlLogin(u"sqlhost", c.value);
        login.userName = c.value.empty() ? u"sa" : c.value;
        login.databaseName = u"Db;" + c.value;
        const std::u16string text = Built(login);
        EXPECT_EQ(ValueOf(text, u"PWD"), c.value);
        EXPECT_EQ(ValueOf(text, u"UID"), login.userName);
        EXPECT_EQ(ValueOf(text, u"DATABASE"), login.databaseName);
        std::vector<std::u16string> keys;
        for (const OdbcAttribute& attribute : ParseConnectionString(text)) keys.push_back(attribute.key);
        const std::vector<std::u16string> expectedKeys = {u"DRIVER",   u"SERVER", u"PORT", u"TDS_Version",
                                                          u"DATABASE", u"UID",    u"PWD",  u"APP"};
        EXPECT_EQ(keys, expectedKeys);
    }
}

TEST(ConnectionString, FieldsThatMakeNoString) {
    ServerLogin noDatabase = SqlLogin(u"sqlhost");
    noDatabase.databaseName = u"  ";
    ServerLogin noUser = SqlLogin(u"sqlhost");
    noUser.userName.clear();
    ServerLogin windowsWithoutUser = SqlLogin(u"sqlhost");
    windowsWithoutUser.userName.clear();
    windowsWithoutUser.windowsAuthentication = true;
    const struct {
        ServerLogin login;
        std::string reason;  // empty: a string is made
    } cases[] = {
        {noDatabase, "name of the database"},
        {noUser, "login name for SQL Server Authentication"},
        {SqlLogin(u"sqlhost,99999"), "not a TCP port"},
        {windowsWithoutUser, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::u16string error;
        const std::optional<std::u16string> text = BuildServerConnectionString(c.login, error);
        EXPECT_EQ(text.has_value(), c.reason.empty());
        if (!c.reason.empty()) {
            EXPECT_NE(Text(error).find(c.reason), std::string::npos) << Text(error);
        }
    }
}

TEST(ConnectionString, ReadBackAsOdbcReadsIt) {
    const std::u16string text = u" DRIVER = {/lib/x.so} ;;Database= /tmp/a b.db ;junk;PWD={a}};b=c};Last=x";
    const std::vector<OdbcAttribute> attributes = ParseConnectionString(text);
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(Text(attributes[0].key), "DRIVER");
    EXPECT_EQ(Text(attributes[0].value), "/lib/x.so");
    EXPECT_EQ(Text(attributes[1].value), "/tmp/a b.db");
    EXPECT_EQ(Text(attributes[2].key), "PWD");
    EXPECT_EQ(Text(attributes[2].value), "a};b=c");
    EXPECT_EQ(Text(text.substr(attributes[2].valueBegin, attributes[2].valueEnd - attributes[2].valueBegin)),
              "{a}};b=c}");
    EXPECT_EQ(Text(attributes[3].value), "x");

    // A brace that is never closed runs to the end.
    const std::vector<OdbcAttribute> open = ParseConnectionString(u"PWD={abc;UID=x");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(Text(open[0].value), "abc;UID=x");
}

TEST(ConnectionString, PasswordsAreMasked) {
    const struct {
        std::u16string text;
        std::u16string masked;
    } cases[] = {
        {Built(SqlLogin(u"sqlhost", u"s3cr;t}=")), u"DRIVER={FreeTDS};SERVER={sqlhost};PORT={1433};TDS_Version={7.4};"
                                                  u"DATABASE={Restored};UID={sa};PWD={***};APP={Pendrel};"},
        {u"Driver=SQLite3;Password=hunter2;Database=/tmp/x.db", u"Driver=SQLite3;Password={***};Database=/tmp/x.db"},
        {u"pwd={a;b}};c};uid=x", u"pwd={***};uid=x"},
        {u"PWD=first;UID=u;Pwd = {second}", u"PWD={***};UID=u;Pwd = {***}"},
        {u"DRIVER=x;Database=/tmp/pwd.db", u"DRIVER=x;Database=/tmp/pwd.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.masked));
        EXPECT_EQ(Text(MaskConnectionString(c.text)), Text(c.masked));
    }
    EXPECT_EQ(ConnectionStringPasswords(u"PWD=first;UID=u;Pwd = {sec;ond}"),
              (std::vector<std::u16string>{u"first", u"sec;ond"}));
}

TEST(ConnectionString, PasswordsAreTakenOutOfDriverTexts) {
    EXPECT_EQ(Text(RedactPasswords(u"Login failed for 'hunter22' (hunter22)", {u"hunter22"})),
              "Login failed for '***' (***)");
    // Short passwords would match ordinary words; they are left.
    EXPECT_EQ(Text(RedactPasswords(u"Login failed for user 'sa'.", {u"sa", u"a"})), "Login failed for user 'sa'.");
    EXPECT_EQ(Text(RedactPasswords(u"xxxx", {u"xxxx"})), "***");
}

TEST(ConnectionString, PasswordKeptOffTheCommandLineIsAdded) {
    const struct {
        std::u16string text;
        std::u16string password;
        std::u16string result;
    } cases[] = {
        {u"DRIVER=x;Database=y", u"p;w}", u"DRIVER=x;Database=y;PWD={p;w}}};"},
        {u"DRIVER=x;Database=y;", u"pw", u"DRIVER=x;Database=y;PWD={pw};"},
        {u"DRIVER=x;PWD={old;one};Database=y", u"new", u"DRIVER=x;Database=y;PWD={new};"},
        {u"Password=old;DRIVER=x", u"new", u";DRIVER=x;PWD={new};"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.result));
        const std::u16string result = WithPassword(c.text, c.password);
        EXPECT_EQ(Text(result), Text(c.result));
        EXPECT_EQ(ConnectionStringPasswords(result), (std::vector<std::u16string>{c.password}));
    }
}

}  // namespace
}  // namespace pendrel
