#include "export/connection_string.h"

#include <string>

namespace pendrel {
namespace {

constexpr std::u16string_view kBlanks = u" \t";

std::u16string_view Trimmed(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == text.npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    }
    return true;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::optional<std::uint16_t> PortNumber(std::u16string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::u16string Decimal(std::uint32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// "KEY=value;": FreeTDS before 1.4 keeps the closing brace of a braced value that
// ends the string, so every value is followed by ";".
void Append(std::u16string& text, std::u16string_view key, std::u16string_view value) {
    text += key;
    text += u'=';
    text += QuoteOdbcValue(value);
    text += u';';
}

}  // namespace

std::u16string QuoteOdbcValue(std::u16string_view value) {
    const bool hasBrace = value.find(u'}') != value.npos;
    // FreeTDS before 1.4 takes a braced value up to the first "};" and does not read
    // "}}" as "}". A value with "}" but without ";" and without blanks or "{" at its
    // ends means the same to every reader when it is written bare.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    if (hasBrace && value.find(u';') == value.npos && value.front() != u'{' && !blank(value.front()) &&
        !blank(value.back())) {
        return std::u16string(value);
    }
    std::u16string quoted = u"{";
    for (char16_t c : value) {
        quoted += c;
        if (c == u'}') quoted += u'}';
    }
    quoted += u'}';
    return quoted;
}

std::optional<ServerAddress> ParseServerName(std::u16string_view serverName, std::u16string& error) {
    std::u16string_view name = Trimmed(serverName);
    if (StartsWithNoCase(name, u"tcp:")) name = Trimmed(name.substr(4));
    for (std::u16string_view protocol : {u"np:", u"lpc:", u"admin:"}) {
        if (StartsWithNoCase(name, protocol)) {
            error = u"The server name \"" + std::u16string(serverName) +
                    u"\" asks for a named pipe, shared memory or the admin connection; only TCP is available "
                    u"here. Give the server as host, host,port or host\\instance.";
            return std::nullopt;
        }
    }
    if (name.empty()) {
        error = u"Enter the name of the SQL Server: host, host,port or host\\instance.";
        return std::nullopt;
    }

    ServerAddress address;
    // A port, when given, wins over an instance name, as with SQL Server's own tools.
    if (const std::size_t comma = name.rfind(u','); comma != name.npos) {
        const std::u16string_view portText = Trimmed(name.substr(comma + 1));
        address.port = PortNumber(portText);
        if (!address.port) {
            error = u"The server name \"" + std::u16string(serverName) + u"\" ends in \"," + std::u16string(portText) +
                    u"\", which is not a TCP port (1 to 65535).";
            return std::nullopt;
        }
        name = Trimmed(name.substr(0, comma));
    }
    std::u16string_view host = name;
    if (const std::size_t slash = name.find(u'\\'); slash != name.npos) {
        host = Trimmed(name.substr(0, slash));
        const std::u16string_view instance = Trimmed(name.substr(slash + 1));
        if (instance.empty()) {
            error = u"The server name \"" + std::u16string(serverName) +
                    u"\" has no instance name after the backslash.";
            return std::nullopt;
        }
        if (!address.port) address.instance = instance;
    }
    if (host.empty()) {
        error = u"The server name \"" + std::u16string(serverName) + u"\" has no host name.";
        return std::nullopt;
    }
    address.host = EqualsNoCase(host, u"(local)") || host == u"." ? u"localhost" : std::u16string(host);
    return address;
}

std::optional<std::u16string> BuildServerConnectionString(const ServerLogin& login, std::u16string& error) {
    const std::optional<ServerAddress> address = ParseServerName(login.serverName, error);
    if (!address) return std::nullopt;
    if (Trimmed(login.databaseName).empty()) {
        error = u"Enter the name of the database that receives the recovered objects.";
        return std::nullopt;
    }
    if (!login.windowsAuthentication && login.userName.empty()) {
        error = u"Enter the login name for SQL Server Authentication, or choose Windows Authentication.";
        return std::nullopt;
    }

    std::u16string text;
    Append(text, u"DRIVER", login.driver);
    if (address->instance.empty()) {
        Append(text, u"SERVER", address->host);
        Append(text, u"PORT", Decimal(address->port.value_or(kDefaultServerPort)));
    } else {
        // The driver asks the server's browser service for the instance's port.
        Append(text, u"SERVER", address->host + u"\\" + address->instance);
    }
    // The protocol of SQL Server 2012 and later, which older servers answer with their
    // own; left to the driver, a login that times out is tried again as Sybase's 5.0.
    Append(text, u"TDS_Version", u"7.4");
    Append(text, u"DATABASE", login.databaseName);
    if (login.windowsAuthentication) {
        // No user and no password: the driver logs in with the Kerberos ticket of the user.
        Append(text, u"Trusted_Connection", u"Yes");
    } else {
        Append(text, u"UID", login.userName);
        Append(text, u"PWD", login.password);
    }
    Append(text, u"APP", u"Pendrel");
    return text;
}

bool IsPasswordKey(std::u16string_view key) {
    const std::u16string_view trimmed = Trimmed(key);
    return EqualsNoCase(trimmed, u"PWD") || EqualsNoCase(trimmed, u"Password");
}

}  // namespace pendrel
