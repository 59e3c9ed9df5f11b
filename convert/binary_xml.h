#pragma once
// SQL Server's stored form of xml values (its binary XML) read back into XML text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pendrel {

struct BinaryXmlResult {
    std::optional<std::u16string> text;  // the document or fragment as XML text
    std::u16string problem;              // why there is no text
};

// Reads elements, attributes, namespaces (as their xmlns attributes), text, CDATA
// sections, comments, processing instructions and the document type declaration. Text
// is Unicode as stored; the typed values of a column bound to a schema collection are
// written in the lexical form of their type (see convert/binary_xml_values.h), the
// values of a list parted by a blank. Anything else (the XML declaration, the earlier
// xs:date/xs:time/xs:dateTime form, damage) gives no text and the reason.
BinaryXmlResult BinaryXmlText(std::span<const std::uint8_t> bytes);

}  // namespace pendrel
