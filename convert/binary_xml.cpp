#include "convert/binary_xml.h"

#include <string_view>
#include <vector>

#include "convert/binary_xml_values.h"
#include "convert/data_conversion_ascii.h"

namespace pendrel {
namespace {

using conversion::Widen;

// Tokens of the binary form.
enum Token : std::uint8_t {
    kDocType = 0xFC,
    kDocTypeSystem = 0xFB,
    kDocTypePublic = 0xFA,
    kDocTypeSubset = 0xF9,
    kFlushNames = 0xE9,
    kExtension = 0xEA,
    kQNameDef = 0xEF,
    kNameDef = 0xF0,
    kEndCData = 0xF1,
    kCData = 0xF2,
    kComment = 0xF3,
    kProcessingInstruction = 0xF4,
    kEndAttributes = 0xF5,
    kAttribute = 0xF6,
    kEndElement = 0xF7,
    kElement = 0xF8,
};

struct QName {
    std::uint32_t prefix = 0;
    std::uint32_t local = 0;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    BinaryXmlResult Read() {
        if (bytes_.size() < 5 || bytes_[0] != 0xDF || bytes_[1] != 0xFF)
            return Fail(u"it does not start with the binary XML signature");
        if (bytes_[2] != 1 && bytes_[2] != 2) return Fail(u"binary XML version " + Widen(std::to_string(bytes_[2])));
        if (bytes_[3] != 0xB0 || bytes_[4] != 0x04) return Fail(u"its text is not UTF-16");
        at_ = 5;
        while (at_ < bytes_.size() && problem_.empty()) Node();
        if (!problem_.empty()) return {std::nullopt, problem_};
        if (depth_ != 0) return Fail(u"an element is not closed");
        return {std::move(out_), {}};
    }

private:
    BinaryXmlResult Fail(std::u16string why) { return {std::nullopt, std::move(why)}; }
    void Problem(std::u16string why) {
        if (problem_.empty()) problem_ = std::move(why) + u" at byte " + Widen(std::to_string(at_));
    }

    bool More() const { return at_ < bytes_.size() && problem_.empty(); }
    std::uint8_t Peek() const { return bytes_[at_]; }

    // Multi-byte unsigned integer: 7 bits per byte, low bits first, high bit set on
    // every byte but the last.
    std::uint32_t Number() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (at_ >= bytes_.size()) {
                Problem(u"the value ends inside a number");
                return 0;
            }
            const std::uint8_t byte = bytes_[at_++];
            value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        Problem(u"a number is too long");
        return 0;
    }

    // A character count and the UTF-16LE characters.
    std::u16string Text() {
        const std::uint32_t count = Number();
        if (!problem_.empty()) return {};
        if (count > (bytes_.size() - at_) / 2) {
            Problem(u"a text runs past the end of the value");
            return {};
        }
        std::u16string text(count, u'\0');
        for (std::uint32_t i = 0; i < count; ++i, at_ += 2)
            text[i] = static_cast<char16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        return text;
    }

    std::u16string NameText(std::uint32_t index) {
        if (index == 0) return {};
        if (index > names_.size()) {
            Problem(u"a name is used before it is defined");
            return {};
        }
        return names_[index - 1];
    }

    std::u16string QualifiedName() {
        const std::uint32_t index = Number();
        if (index == 0 || index > qnames_.size()) {
            Problem(u"a qualified name is used before it is defined");
            return {};
        }
        const QName& name = qnames_[index - 1];
        const std::u16string prefix = NameText(name.prefix);
        const std::u16string local = NameText(name.local);
        return prefix.empty() ? local : prefix + u":" + local;
    }

    // Definitions may stand between any two tokens.
    bool Definition() {
        switch (Peek()) {
            case kNameDef: ++at_; names_.push_back(Text()); return true;
            case kQNameDef: {
                ++at_;
                Number();  // the namespace name: declared by its xmlns attribute
                QName name;
                name.prefix = Number();
                name.local = Number();
                qnames_.push_back(name);
                return true;
            }
            case kFlushNames: ++at_; names_.clear(); qnames_.clear(); return true;
            case kExtension: {
                ++at_;
                const std::uint32_t length = Number();
                if (length > bytes_.size() - at_) Problem(u"an extension runs past the end of the value");
                else at_ += length;
                return true;
            }
            default: return false;
        }
    }

    static bool IsValueToken(std::uint8_t token) {
        return DescribeAtomicToken(token, std::nullopt).extent != AtomicExtent::NotAValue;
    }

    // One atomic value after its token: Unicode text as stored, a typed value in the
    // lexical form of its type.
    std::u16string Value() {
        const std::uint8_t token = bytes_[at_++];
        const std::optional<std::uint8_t> next = at_ < bytes_.size() ? std::optional(bytes_[at_]) : std::nullopt;
        const AtomicToken shape = DescribeAtomicToken(token, next);
        std::size_t width = shape.width;
        switch (shape.extent) {
            case AtomicExtent::Unicode: return Text();
            case AtomicExtent::NameRef: return QualifiedName();
            case AtomicExtent::Counted: width = Number(); break;
            case AtomicExtent::Fixed:
                if (width == 0) Problem(u"a date or time value has a scale above 7");
                break;
            case AtomicExtent::NotAValue: break;
        }
        if (!problem_.empty()) return {};
        if (width > bytes_.size() - at_) {
            Problem(u"a value runs past the end of the value");
            return {};
        }
        const std::optional<std::u16string> text = AtomicValueText(token, bytes_.subspan(at_, width));
        if (!text) {
            --at_;
            Problem(u"the typed value of token 0x" + Widen(HexByte(token)) + u" is not read");
            return {};
        }
        at_ += width;
        return *text;
    }

    // Consecutive atomic values make one text; typed values of a list are parted by a blank.
    std::u16string Values() {
        std::u16string text;
        bool typedBefore = false;
        while (More()) {
            if (Definition()) continue;
            const std::uint8_t token = Peek();
            if (!IsValueToken(token)) break;
            const bool typed = DescribeAtomicToken(token, std::nullopt).extent != AtomicExtent::Unicode;
            if (typed && typedBefore) text += u" ";
            text += Value();
            typedBefore = typed;
        }
        return text;
    }

    // <!DOCTYPE name PUBLIC "public" "system" [subset]>: each part after the name optional.
    void DocType() {
        out_ += u"<!DOCTYPE " + Text();
        std::u16string systemId;
        std::u16string publicId;
        bool hasSystem = false;
        bool hasPublic = false;
        if (More() && Peek() == kDocTypeSystem) {
            ++at_;
            systemId = Text();
            hasSystem = true;
        }
        if (More() && Peek() == kDocTypePublic) {
            ++at_;
            publicId = Text();
            hasPublic = true;
        }
        if (hasPublic) out_ += u" PUBLIC \"" + publicId + u"\" \"" + systemId + u"\"";
        else if (hasSystem) out_ += u" SYSTEM \"" + systemId + u"\"";
        if (More() && Peek() == kDocTypeSubset) {
            ++at_;
            out_ += u" [" + Text() + u"]";
        }
        out_ += u">";
    }

    static void Escape(std::u16string& out, std::u16string_view text, bool attribute) {
        for (const char16_t c : text) {
            switch (c) {
                case u'&': out += u"&amp;"; break;
                case u'<': out += u"&lt;"; break;
                case u'>': out += u"&gt;"; break;
                case u'\r': out += u"&#xD;"; break;
                case u'"': out += attribute ? u"&quot;" : u"\""; break;
                case u'\n': out += attribute ? u"&#xA;" : u"\n"; break;
                case u'\t': out += attribute ? u"&#x9;" : u"\t"; break;
                default: out.push_back(c);
            }
        }
    }

    void Element() {
        const std::u16string name = QualifiedName();
        out_ += u"<" + name;
        while (More()) {
            if (Definition()) continue;
            if (Peek() == kAttribute) {
                ++at_;
                const std::u16string attribute = QualifiedName();
                out_ += u" " + attribute + u"=\"";
                Escape(out_, Values(), true);
                out_ += u"\"";
                continue;
            }
            if (Peek() == kEndAttributes) ++at_;
            break;
        }
        if (More() && Peek() == kEndElement) {
            ++at_;
            out_ += u"/>";
            return;
        }
        out_ += u">";
        ++depth_;
        while (More() && Peek() != kEndElement) Node();
        if (!More()) {
            Problem(u"an element is not closed");
            return;
        }
        ++at_;
        --depth_;
        out_ += u"</" + name + u">";
    }

    void Node() {
        if (Definition()) return;
        const std::uint8_t token = Peek();
        if (IsValueToken(token)) {
            Escape(out_, Values(), false);
            return;
        }
        ++at_;
        switch (token) {
            case kElement:
                if (depth_ > 200) return Problem(u"elements are nested too deeply");
                Element();
                return;
            case kComment: out_ += u"<!--" + Text() + u"-->"; return;
            case kDocType: DocType(); return;
            case kProcessingInstruction: {
                const std::u16string target = NameText(Number());
                const std::u16string data = Text();
                out_ += u"<?" + target + (data.empty() ? u"" : u" " + data) + u"?>";
                return;
            }
            case kCData:
                out_ += u"<![CDATA[" + Text() + u"]]>";
                while (More() && Peek() == kCData) {
                    ++at_;
                    out_ += u"<![CDATA[" + Text() + u"]]>";
                }
                if (More() && Peek() == kEndCData) ++at_;
                return;
            default:
                --at_;
                Problem(u"token 0x" + Widen(HexByte(token)) + u" is not read");
        }
    }

    static std::string HexByte(std::uint8_t byte) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::vector<std::u16string> names_;
    std::vector<QName> qnames_;
    std::u16string out_;
    std::u16string problem_;
};

}  // namespace

BinaryXmlResult BinaryXmlText(std::span<const std::uint8_t> bytes) { return Reader(bytes).Read(); }

}  // namespace pendrel
