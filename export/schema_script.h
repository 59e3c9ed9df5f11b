#pragma once
// The statement that creates a table's or object's schema when it is not one of
// the standard ones.

#include <string>
#include <string_view>

namespace pendrel {

struct SchemaText {
    std::u16string text;     // empty when nothing is to be created
    bool dropOwner = false;  // 2000 layout: the object is created without its owner
};

// For an owner other than dbo, guest, sys and INFORMATION_SCHEMA: in the later
// layouts the IF NOT EXISTS ... CREATE SCHEMA text (ending in CR LF); in the 2000
// layout no text, and the owner is dropped.
SchemaText SchemaScript(std::u16string_view owner, bool sql2000);

// Splits "owner.name" at its first "."; without a "." the owner is empty.
struct QualifiedParts {
    std::u16string owner;
    std::u16string name;
};
QualifiedParts SplitQualifiedName(std::u16string_view qualified);

}  // namespace pendrel
