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
// sections, comments and processing instructions whose values are stored as
// Unicode text, the form SQL Server gives untyped xml. Anything else (typed atomic
// values, document type declarations, damage) gives no text and the reason.
BinaryXmlResult BinaryXmlText(std::span<const std::uint8_t> bytes);

}  // namespace pendrel
