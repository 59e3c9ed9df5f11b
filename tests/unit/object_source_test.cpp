// Source texts of programmable objects from generated catalogs: comment rows of the
// 2000 layout, value rows of the later layouts held in the row, behind an in-row
// root or behind a text pointer; both scan modes.
#include "export/object_source.h"

#include <gtest/gtest.h>

#include "object_script_harness.h"
#include "tests/support/bytes.h"
#include "tests/support/lob_store.h"

namespace pendrel {
namespace {

using testsupport::Blob;
using testsupport::CatalogLayout;
using testsupport::DatabaseBuilder;
using testsupport::LobStore;
using testsupport::ModuleDef;
using testsupport::utf16le;

constexpr std::int32_t kProcId = 500;
constexpr std::int32_t kOtherId = 501;
constexpr ScanMode kModes[] = {ScanMode::Standard, ScanMode::Advanced};
constexpr CatalogLayout kLayouts[] = {CatalogLayout::Sql2000, CatalogLayout::Sql2005, CatalogLayout::Sql2008};

const char* ModeName(ScanMode mode) { return mode == ScanMode::Standard ? "standard" : "advanced"; }

// A text of n characters whose lines can be told apart.
std::u16string NumberedText(std::size_t n) {
    std::u16string text;
    for (int line = 0; text.size() < n; ++line) {
        for (char c : "-- line " + std::to_string(line) + "\r\n") text.push_back(static_cast<char16_t>(c));
    }
    text.resize(n);
    return text;
}

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

bool FolderEmpty(const std::filesystem::path& folder) {
    return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
}

void AddComment(DatabaseBuilder& db, std::int32_t id, std::int64_t colid, std::int64_t status,
                testsupport::Bytes text) {
    db.catalog().add("SysComments", {{"id", std::int64_t{id}},
                                     {"number", std::int64_t{1}},
                                     {"colid", colid},
                                     {"status", status},
                                     {"ctext", Blob{std::move(text), false}}});
}

void AddObjectValue(DatabaseBuilder& db, std::int32_t id, testsupport::CatalogValue value) {
    db.catalog().add("SysObjValues", {{"valclass", std::int64_t{1}},
                                      {"objid", std::int64_t{id}},
                                      {"subobjid", std::int64_t{0}},
                                      {"valnum", std::int64_t{0}},
                                      {"imageval", std::move(value)}});
}

TEST(ObjectSourceText, Sql2000PiecesJoinInCatalogRowOrderWithTheirOwnEncoding) {
    for (const ScanMode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2000));
        db.addModule(ModuleDef(kProcId, "uspThree", "P ", ""));
        db.addModule(ModuleDef(kOtherId, "uspOther", "P ", ""));
        // Row order decides, not the piece number; status 0 is UTF-16, any other 8-bit.
        AddComment(db, kProcId, 1, 0, utf16le(u"CREATE PROCEDURE dbo.uspThree AS\r\n"));
        AddComment(db, kOtherId, 1, 0, utf16le(u"CREATE PROCEDURE dbo.uspOther AS SELECT 2"));
        AddComment(db, kProcId, 3, 2, testsupport::rawBytes("SELECT 'caf\xE9 \x80'\r\n"));
        AddComment(db, kProcId, 2, 0, utf16le(u"RETURN 0"));
        test::RecoveredFile file(db, CatalogLayout::Sql2000, mode);
        ASSERT_TRUE(file.Parsed());
        EXPECT_EQ(ObjectSourceText(file.session, kProcId),
                  u"CREATE PROCEDURE dbo.uspThree AS\r\nSELECT 'caf\u00E9 \u20AC'\r\nRETURN 0");
        EXPECT_EQ(ObjectSourceText(file.session, kOtherId), u"CREATE PROCEDURE dbo.uspOther AS SELECT 2");
        EXPECT_EQ(ObjectSourceText(file.session, 999), u"");
    }
}

TEST(ObjectSourceText, LongTextsComeBackWhole) {
    // 9000 characters: three comment rows in the 2000 layout, an in-row root later on.
    const std::u16string text = u"CREATE VIEW dbo.vLong AS SELECT 1 AS x\r\n" + NumberedText(9000);
    for (const CatalogLayout layout : kLayouts) {
        for (const ScanMode mode : kModes) {
            SCOPED_TRACE(std::string(test::LayoutName(layout)) + " " + ModeName(mode));
            DatabaseBuilder db(test::BuilderOptions(layout));
            db.addModule(ModuleDef(kProcId, "vLong", "V ", Utf8(text)));
            test::RecoveredFile file(db, layout, mode);
            ASSERT_TRUE(file.Parsed());
            EXPECT_EQ(ObjectSourceText(file.session, kProcId), text);
            EXPECT_TRUE(FolderEmpty(file.ScratchFolder())) << "scratch files are deleted once read";
        }
    }
}

TEST(ObjectSourceText, LeadingLineFeedsAreRemoved) {
    const struct {
        const char* stored;
        const char16_t* expected;
    } cases[] = {
        {"\n\nCREATE VIEW dbo.v AS SELECT 1", u"CREATE VIEW dbo.v AS SELECT 1"},
        {"\nCREATE VIEW dbo.v AS\n\nSELECT 1\n\n", u"CREATE VIEW dbo.v AS\n\nSELECT 1\n\n"},
        {"\r\nCREATE VIEW dbo.v AS SELECT 1", u"\r\nCREATE VIEW dbo.v AS SELECT 1"},
        {"\n\n\n", u""},
    };
    for (const CatalogLayout layout : kLayouts) {
        SCOPED_TRACE(test::LayoutName(layout));
        DatabaseBuilder db(test::BuilderOptions(layout));
        std::int32_t id = kProcId;
        for (const auto& c : cases) {
            db.addModule(ModuleDef(id, "v" + std::to_string(id), "V ", c.stored));
            ++id;
        }
        test::RecoveredFile file(db, layout);
        ASSERT_TRUE(file.Parsed());
        id = kProcId;
        for (const auto& c : cases) EXPECT_EQ(ObjectSourceText(file.session, id++), c.expected) << c.stored;
    }
}

// The later layouts: every way a value row can hold the text, and the last row winning.
TEST(ObjectSourceText, LaterLayoutsReadEveryStorageOfTheValue) {
    const std::u16string longText = u"CREATE PROCEDURE dbo.p AS\r\n" + NumberedText(20000);
    const struct {
        const char* name;
        std::int32_t id;
        std::u16string expected;
    } cases[] = {
        {"in the row, UTF-16", 600, u"CREATE VIEW dbo.a AS SELECT 1"},
        {"in the row, 8-bit", 601, u"CREATE VIEW dbo.b AS SELECT '\u00E9'"},
        {"text pointer to a small root", 602, u"CREATE RULE dbo.r AS @x > 0"},
        {"text pointer to a large root", 603, longText},
        {"in-row root", 604, longText},
        {"last row wins", 605, u"CREATE VIEW dbo.second AS SELECT 2"},
        {"text pointer to nothing", 606, u""},
        {"NULL value", 607, u""},
        {"a NULL row after the text", 608, u"CREATE TRIGGER dbo.t ON dbo.x FOR INSERT AS RETURN"},
    };
    for (const CatalogLayout layout : {CatalogLayout::Sql2005, CatalogLayout::Sql2008}) {
        for (const ScanMode mode : kModes) {
            SCOPED_TRACE(std::string(test::LayoutName(layout)) + " " + ModeName(mode));
            DatabaseBuilder db(test::BuilderOptions(layout));
            LobStore::Options lobOptions;
            lobOptions.objectId = 0xF8;
            lobOptions.indexId = DatabaseBuilder::kUserIndexId;
            LobStore lobs(db.mdf(), lobOptions);
            for (const auto& c : cases) db.addModule(ModuleDef(c.id, c.name, "V ", ""));
            AddObjectValue(db, 600, Blob{utf16le(cases[0].expected), false});
            AddObjectValue(db, 601, Blob{testsupport::rawBytes("CREATE VIEW dbo.b AS SELECT '\xE9'"), false});
            AddObjectValue(db, 602, Blob{lobs.storeWithTextPointer(utf16le(cases[2].expected)), true});
            AddObjectValue(db, 603, Blob{lobs.storeWithTextPointer(utf16le(longText)), true});
            AddObjectValue(db, 604, Blob{lobs.storeWithInRowRoot(utf16le(longText)), true});
            AddObjectValue(db, 605, Blob{utf16le(u"CREATE VIEW dbo.first AS SELECT 1"), false});
            AddObjectValue(db, 600 + 99, Blob{utf16le(u"another object"), false});
            AddObjectValue(db, 605, Blob{utf16le(cases[5].expected), false});
            testsupport::Bytes nowhere(16, 0);
            nowhere[8] = 3;  // page 3 is no text page
            AddObjectValue(db, 606, Blob{nowhere, true});
            AddObjectValue(db, 607, testsupport::SqlNull{});
            // A trigger's text followed by its event rows, which hold no value.
            AddObjectValue(db, 608, Blob{utf16le(cases[8].expected), false});
            AddObjectValue(db, 608, testsupport::SqlNull{});
            lobs.flush();
            test::RecoveredFile file(db, layout, mode);
            ASSERT_TRUE(file.Parsed());
            for (const auto& c : cases) EXPECT_EQ(ObjectSourceText(file.session, c.id), c.expected) << c.name;
            EXPECT_TRUE(FolderEmpty(file.ScratchFolder())) << "scratch files are deleted once read";
        }
    }
}

TEST(ReadValueFile, ReadsTheWholeFileInEitherEncoding) {
    test::ScratchDir dir;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool wide;
        std::u16string expected;
    } cases[] = {
        {"utf16", {'A', 0, 0xAC, 0x20, 'z', 0}, true, u"A\u20ACz"},
        {"utf16 zero unit kept", {'A', 0, 0, 0, 'B', 0}, true, std::u16string(u"A\0B", 3)},
        {"utf16 odd byte dropped", {'A', 0, 'B'}, true, u"A"},
        {"ansi", {'c', 'a', 'f', 0xE9, 0x80}, false, u"caf\u00E9\u20AC"},
        {"ansi zero byte kept", {'a', 0, 'b'}, false, std::u16string(u"a\0b", 3)},
        {"empty", {}, false, u""},
    };
    for (const auto& c : cases) {
        test::WriteAll(dir / c.name, c.bytes);
        EXPECT_EQ(ReadValueFile(dir / c.name, c.wide), c.expected) << c.name;
    }
    EXPECT_EQ(ReadValueFile({}, true), u"");
    EXPECT_EQ(ReadValueFile(dir / "missing", false), u"");
}

}  // namespace
}  // namespace pendrel
