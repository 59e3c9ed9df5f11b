// Reading connection strings back: the attributes, the masked form and the
// passwords they carry.
#include <string>

#include "export/connection_string.h"

namespace pendrel {
namespace {

std::u16string_view Trimmed(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u" \t");
    if (first == text.npos) return {};
    const std::size_t last = text.find_last_not_of(u" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<OdbcAttribute> ParseConnectionString(std::u16string_view text) {
    std::vector<OdbcAttribute> attributes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find(u'=', at);
        const std::size_t semicolon = text.find(u';', at);
        if (equals == text.npos || (semicolon != text.npos && semicolon < equals)) {
            // A part without "=" carries nothing.
            if (semicolon == text.npos) break;
            at = semicolon + 1;
            continue;
        }
        OdbcAttribute attribute;
        attribute.key = Trimmed(text.substr(at, equals - at));
        std::size_t value = equals + 1;
        while (value < text.size() && text[value] == u' ') ++value;
        attribute.valueBegin = value;
        if (value < text.size() && text[value] == u'{') {
            // Braced: up to the "}" that is not doubled; "}}" stands for "}".
            std::size_t i = value + 1;
            for (; i < text.size(); ++i) {
                if (text[i] != u'}') {
                    attribute.value += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == u'}') {
                    attribute.value += u'}';
                    ++i;
                } else {
                    break;
                }
            }
            attribute.valueEnd = i < text.size() ? i + 1 : text.size();
            const std::size_t next = text.find(u';', attribute.valueEnd);
            at = next == text.npos ? text.size() : next + 1;
        } else {
            const std::size_t next = text.find(u';', value);
            attribute.valueEnd = next == text.npos ? text.size() : next;
            attribute.value = Trimmed(text.substr(value, attribute.valueEnd - value));
            at = next == text.npos ? text.size() : next + 1;
        }
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

std::u16string MaskConnectionString(std::u16string_view text) {
    std::u16string masked;
    std::size_t copied = 0;
    for (const OdbcAttribute& attribute : ParseConnectionString(text)) {
        if (!IsPasswordKey(attribute.key)) continue;
        masked += text.substr(copied, attribute.valueBegin - copied);
        masked += kMaskedValue;
        copied = attribute.valueEnd;
    }
    masked += text.substr(copied);
    return masked;
}

std::vector<std::u16string> ConnectionStringPasswords(std::u16string_view text) {
    std::vector<std::u16string> passwords;
    for (OdbcAttribute& attribute : ParseConnectionString(text)) {
        if (IsPasswordKey(attribute.key) && !attribute.value.empty()) passwords.push_back(std::move(attribute.value));
    }
    return passwords;
}

std::u16string RedactPasswords(std::u16string text, const std::vector<std::u16string>& passwords) {
    constexpr std::size_t kShortest = 4;
    for (const std::u16string& password : passwords) {
        if (password.size() < kShortest) continue;
        for (std::size_t at = text.find(password); at != text.npos; at = text.find(password, at + 3)) {
            text.replace(at, password.size(), u"***");
        }
    }
    return text;
}

std::u16string WithPassword(std::u16string_view text, std::u16string_view password) {
    std::u16string kept;
    std::size_t copied = 0;
    for (const OdbcAttribute& attribute : ParseConnectionString(text)) {
        if (!IsPasswordKey(attribute.key)) continue;
        // Drop the whole attribute: from the start of its key to the end of its value.
        std::size_t keyBegin = text.rfind(u';', attribute.valueBegin);
        keyBegin = keyBegin == text.npos || keyBegin < copied ? copied : keyBegin;
        kept += text.substr(copied, keyBegin - copied);
        copied = attribute.valueEnd;
    }
    kept += text.substr(copied);
    while (!kept.empty() && (kept.back() == u';' || kept.back() == u' ')) kept.pop_back();
    if (!kept.empty()) kept += u';';
    kept += u"PWD=";
    kept += QuoteOdbcValue(password);
    kept += u';';
    return kept;
}

}  // namespace pendrel
