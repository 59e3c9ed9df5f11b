#pragma once
// ODBC connection strings of SQL Server mode: the FreeTDS string built from the
// saving-mode fields, the quoting of values, and the masked form that error texts
// show in place of the real string.
//
// Every value is written in braces with each "}" doubled, so a password or a name
// holding ";", "}" or "=" stays one value, with one exception for the FreeTDS of
// Debian 12 (1.3), which reads a braced value up to the first "};" and keeps "}}"
// as two braces: a value that holds "}" but no ";" (and has no blank or "{" at its
// ends) is written bare, which every reader takes as it is. The password never
// leaves this module unmasked except in the string handed to the driver.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pendrel {

// The ODBC driver that reaches SQL Server: FreeTDS as the driver manager knows it.
inline constexpr std::u16string_view kFreeTdsDriver = u"FreeTDS";
// The port of a default instance, as SQL Server's own tools assume it.
inline constexpr std::uint16_t kDefaultServerPort = 1433;
// What a masked password reads.
inline constexpr std::u16string_view kMaskedValue = u"{***}";

// What the saving-mode dialog gives for a SQL Server connection.
struct ServerLogin {
    std::u16string serverName;    // host, host,port, host\instance or (local)
    std::u16string databaseName;  // the database that receives the objects
    bool windowsAuthentication = false;  // true: integrated (Kerberos) login, no user or password
    std::u16string userName;
    std::u16string password;
    std::u16string driver{kFreeTdsDriver};  // driver name or path of the driver library
};

// Where a server name leads: the host and either an instance (found through the
// server's browser service) or a TCP port.
struct ServerAddress {
    std::u16string host;
    std::u16string instance;             // empty: no instance
    std::optional<std::uint16_t> port;   // set when the name gave one
};

// Reads "host", "host,port", "host\instance" or "host\instance,port", with an
// optional "tcp:" in front; "(local)" and "." stand for localhost. Nothing, with
// the reason in error, for a name that cannot reach a server over TCP.
std::optional<ServerAddress> ParseServerName(std::u16string_view serverName, std::u16string& error);

// "{" value "}" with every "}" doubled; a value with "}" but no ";" and nothing
// special at its ends, bare.
std::u16string QuoteOdbcValue(std::u16string_view value);

// The FreeTDS connection string of the fields; nothing, with the reason in error,
// when the fields cannot make one.
std::optional<std::u16string> BuildServerConnectionString(const ServerLogin& login, std::u16string& error);

// One attribute of a connection string, with the place of its value in the text.
struct OdbcAttribute {
    std::u16string key;     // as written, without surrounding blanks
    std::u16string value;   // braces removed and "}}" read as "}"
    std::size_t valueBegin = 0;  // the value as written, braces included
    std::size_t valueEnd = 0;
};

// The attributes of a connection string in their order, read as ODBC reads them.
std::vector<OdbcAttribute> ParseConnectionString(std::u16string_view text);

// True for the keys that carry a password (PWD, Password).
bool IsPasswordKey(std::u16string_view key);

// The string with the value of every password attribute replaced by {***}.
std::u16string MaskConnectionString(std::u16string_view text);

// The passwords the string carries, for removing them from texts a driver returns.
std::vector<std::u16string> ConnectionStringPasswords(std::u16string_view text);

// The text with every occurrence of each password replaced by ***. Passwords
// shorter than four characters are left alone: they would match ordinary words.
std::u16string RedactPasswords(std::u16string text, const std::vector<std::u16string>& passwords);

// The string followed by ";PWD={password};", for a password that is kept off the
// command line; a password attribute already in the string is replaced.
std::u16string WithPassword(std::u16string_view text, std::u16string_view password);

}  // namespace pendrel
