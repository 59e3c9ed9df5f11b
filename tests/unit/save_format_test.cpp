// The one list of save outputs: what the command line's --format and the desktop's
// saving-mode dialog offer, and the refusals both take from the formats' own entries.
#include "export/save_format.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pendrel {
namespace {

TEST(SaveFormats, TheScriptsComeFirstAndEveryNameIsFoundOnce) {
    ASSERT_FALSE(SaveFormats().empty());
    EXPECT_EQ(&SaveFormats().front(), &ScriptsFormat());
    EXPECT_TRUE(ScriptsFormat().IsScripts());
    EXPECT_TRUE(ScriptsFormat().savesDeletedRows);
    std::set<std::string> names;
    for (const SaveFormat& format : SaveFormats()) {
        EXPECT_TRUE(names.insert(std::string(format.name)).second) << format.name;
        EXPECT_EQ(FindSaveFormat(format.name), &format);
        EXPECT_FALSE(format.label.empty()) << format.name;
        // Only the scripts are written without a sink of their own.
        EXPECT_EQ(format.makeSink == nullptr, &format == &ScriptsFormat()) << format.name;
        if (format.target == SaveFormatTarget::NewFile) {
            EXPECT_TRUE(format.fileExtension.starts_with('.')) << format.name;
        }
    }
    EXPECT_EQ(FindSaveFormat("xml"), nullptr);
    EXPECT_EQ(FindSaveFormat(""), nullptr);
}

TEST(SaveFormats, NamesListWithTheirConjunction) {
    EXPECT_EQ(SaveFormatNames(nullptr, "or").substr(0, 9), "scripts, ");
    EXPECT_EQ(SaveFormatNames([](const SaveFormat& f) { return f.IsScripts(); }, "and"), "scripts");
    EXPECT_EQ(SaveFormatNames([](const SaveFormat&) { return false; }, "and"), "");
    const std::string all = SaveFormatNames(nullptr, "or");
    EXPECT_NE(all.find(" or " + std::string(SaveFormats().back().name)), std::string::npos) << all;
}

// Each refusal follows the format's entry: a new format gets the right ones by its flags.
TEST(SaveFormats, RefusalsFollowTheEntries) {
    for (const SaveFormat& format : SaveFormats()) {
        SCOPED_TRACE(std::string(format.name));
        EXPECT_EQ(SaveFormatRefusal(format, false, false), std::nullopt);
        const auto toServer = SaveFormatRefusal(format, true, false);
        EXPECT_EQ(toServer.has_value(), !format.IsScripts());
        if (toServer) {
            EXPECT_NE(toServer->find(format.name), std::string::npos) << *toServer;
            EXPECT_NE(toServer->find("cannot go to a server database"), std::string::npos) << *toServer;
        }
        const auto deleted = SaveFormatRefusal(format, false, true);
        EXPECT_EQ(deleted.has_value(), !format.savesDeletedRows);
        if (deleted) {
            EXPECT_NE(deleted->find(format.name), std::string::npos) << *deleted;
        }
    }
}

TEST(SaveFormats, ATablesOnlyFormatKeepsTheTables) {
    const std::vector<SaveItem> all = {{u"dbo.T", ObjectKind::Table, u"", u"Tables"},
                                       {u"dbo.V", ObjectKind::Other, u"", u"Views"},
                                       {u"PK_T", ObjectKind::PrimaryKey, u"dbo.T", u"Primary Keys"},
                                       {u"dbo.T", ObjectKind::Table, u"", u"Tables", true}};
    for (const SaveFormat& format : SaveFormats()) {
        std::vector<SaveItem> items = all;
        KeepItemsTheFormatSaves(format, items);
        EXPECT_EQ(items.size(), format.tablesOnly ? 2u : all.size()) << format.name;
    }
}

}  // namespace
}  // namespace pendrel
