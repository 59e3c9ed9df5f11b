#pragma once
// Generated databases for the object script tests: written to a scratch folder and
// recovered by a session whose temporary folder lies beside the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/recovery_session.h"
#include "scratch_dir.h"
#include "tests/support/database_builder.h"

namespace pendrel::test {

inline const char* LayoutName(testsupport::CatalogLayout layout) {
    switch (layout) {
        case testsupport::CatalogLayout::Sql2000:
            return "2000";
        case testsupport::CatalogLayout::Sql2005:
            return "2005";
        case testsupport::CatalogLayout::Sql2008:
            return "2008";
    }
    return "?";
}

inline SqlVersion VersionOfLayout(testsupport::CatalogLayout layout) {
    switch (layout) {
        case testsupport::CatalogLayout::Sql2000:
            return SqlVersion::Sql2000;
        case testsupport::CatalogLayout::Sql2005:
            return SqlVersion::Sql2005;
        case testsupport::CatalogLayout::Sql2008:
            return SqlVersion::Sql2008;
    }
    return SqlVersion::Sql2008;
}

inline testsupport::DatabaseBuilder::Options BuilderOptions(testsupport::CatalogLayout layout) {
    testsupport::DatabaseBuilder::Options options;
    options.layout = layout;
    options.bootVersion = layout == testsupport::CatalogLayout::Sql2000   ? 539
                          : layout == testsupport::CatalogLayout::Sql2005 ? 611
                                                                          : 661;
    return options;
}

class ScriptSessionOwner : public ISessionOwner {
public:
    explicit ScriptSessionOwner(std::filesystem::path temp) : temp_(std::move(temp)) {}
    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage message, std::uintptr_t, std::intptr_t) override { posted.push_back(message); }
    std::filesystem::path TemporaryFolder() override { return temp_; }

    std::vector<UserMessage> posted;

private:
    std::filesystem::path temp_;
};

// A built database recovered with the given layout and scan mode.
class RecoveredFile {
public:
    RecoveredFile(testsupport::DatabaseBuilder& db, testsupport::CatalogLayout layout,
                  ScanMode mode = ScanMode::Standard)
        : owner_(dir_ / "temp") {
        if (!db.built()) db.build();
        db.mdf().writeTo(dir_ / "x.mdf");
        session.version = VersionOfLayout(layout);
        session.scanMode = mode;
        session.owner = &owner_;
        parsed_ = session.Parse(dir_ / "x.mdf");
    }

    bool Parsed() const { return parsed_; }
    std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
    std::filesystem::path ScratchFolder() const { return dir_ / "temp" / "HOLMARSQL"; }
    ScriptSessionOwner& Owner() { return owner_; }

private:
    ScratchDir dir_;
    ScriptSessionOwner owner_;
    bool parsed_ = false;

public:
    CVantorSQLParser session;
};

}  // namespace pendrel::test
