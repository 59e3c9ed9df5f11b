// Fuzz target: value conversion of one fuzzed value in display, exchange and script
// form, its script literal, the binary XML reader and the code-page decoder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/binary_xml.h"
#include "convert/code_page.h"
#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_workspace.h"
#include "fuzz/target_inputs.h"

namespace {

using namespace pendrel;
using namespace pendrel::fuzz;

// The value as the record decoder hands it over: its bytes, or for a value fetched
// from text pages the path of a scratch file holding them.
ITEM ValueOf(std::uint8_t options, std::span<const std::uint8_t> bytes) {
    if ((options & conversion_input::kInFile) == 0) {
        ITEM value = ITEM::fromBytes(bytes);
        value.placeholder = (options & conversion_input::kPlaceholder) != 0 ? 1 : 0;
        return value;
    }
    const std::filesystem::path file = FuzzWorkspace::Get().WriteFile("value", bytes);
    ITEM value = ITEM::fromText(FromUtf8(file.string()));
    value.inFile = 1;
    return value;
}

// The text of a quoted literal as the server reads it: quoted pieces joined by " + ",
// apostrophes doubled inside, the first piece possibly wrapped in CONVERT(...); nothing
// when the literal does not have that shape.
std::optional<std::u16string> ReadQuoted(std::u16string_view literal, std::u16string_view open) {
    std::u16string text;
    for (bool first = true;; first = false) {
        bool wrapped = false;
        for (const std::u16string_view wrap : {u"CONVERT(nvarchar(max), ", u"CONVERT(varchar(max), "}) {
            if (first && literal.starts_with(wrap)) {
                literal.remove_prefix(wrap.size());
                wrapped = true;
            }
        }
        if (!literal.starts_with(open)) return std::nullopt;
        literal.remove_prefix(open.size());
        while (true) {
            if (literal.empty()) return std::nullopt;  // the string never closes
            const char16_t c = literal.front();
            literal.remove_prefix(1);
            if (c != u'\'') {
                text.push_back(c);
            } else if (literal.starts_with(u"'")) {
                text.push_back(c);
                literal.remove_prefix(1);
            } else {
                break;
            }
        }
        if (wrapped) {
            if (!literal.starts_with(u")")) return std::nullopt;
            literal.remove_prefix(1);
        }
        if (literal.empty()) return text;
        if (!literal.starts_with(u" + ")) return std::nullopt;
        literal.remove_prefix(3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in({data, size});
    const std::uint32_t typeId = conversion_input::TypeIdOf(in.U8());
    const std::uint8_t scale = in.U8();
    const std::uint8_t options = in.U8();
    const std::uint32_t codePage = in.U16();
    const auto bytes = in.Rest();

    DecodeCodePage(codePage, bytes);
    BinaryXmlText(bytes);
    CDataConversion::SetCharCodePage(codePage);
    const ITEM value = ValueOf(options, bytes);
    const bool displayMode = (options & conversion_input::kDisplayMode) != 0;
    CDataConversion::ConvertToText(value, typeId, scale, displayMode, codePage);
    const ValueType type{typeId, scale, codePage};
    ExchangeText(value, type);
    const ScriptValue script = ScriptLiteral(value, type);
    PENDREL_FUZZ_CHECK(!script.literal.empty());
    // A quoted literal must read back as the text: no value can close a string early
    // or leave a piece for the script runner.
    if (value.placeholder == 0) {
        const ValueText decoded = DecodeValue(value, type, ValueStyle::Exact);
        if (decoded.decoded && decoded.form == LiteralForm::Quoted && decoded.castType.empty()) {
            PENDREL_FUZZ_CHECK(ReadQuoted(script.literal, decoded.unicode ? u"N'" : u"'") == decoded.text);
        }
        if (!decoded.decoded) PENDREL_FUZZ_CHECK(!script.problem.empty());
    }
    FuzzWorkspace::Get().Clear();
    return 0;
}
