#pragma once
// Runs a recovery session on a written test file and reads back the column layout
// files the session left in its temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/recovery_session.h"
#include "scratch_dir.h"
#include "tests/support/mdf_builder.h"

namespace pendrel::test {

// The loaded content of one column layout file.
struct LoadedLayout {
    std::vector<ColumnDef> columns;
    std::vector<std::int16_t> positionMap;
    std::vector<PhysicalColumn> physical;
    std::vector<IdentityPair> identity;
    std::uint64_t allocationUnitId = 0;
    std::vector<AllocationUnit> units;

    friend bool operator==(const LoadedLayout&, const LoadedLayout&) = default;
};

inline void PrintTo(const LoadedLayout& layout, std::ostream* os) {
    *os << layout.columns.size() << " columns, " << layout.positionMap.size() << " map entries, "
        << layout.physical.size() << " stored columns, unit " << layout.allocationUnitId;
}

// Records the session's messages; a stop can be armed to come at the n-th progress check
// after the n-th progress phase began (the scan's phase is the first).
class PassOwner : public ISessionOwner {
public:
    explicit PassOwner(std::filesystem::path temp) : temp_(std::move(temp)) {}

    std::intptr_t SendMessage(UserMessage message, std::uintptr_t, std::intptr_t lParam) override {
        messages.emplace_back(message, lParam);
        if (message == UM_PROGRESSPHASE) ++phases_;
        return 0;
    }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return temp_; }
    void SetTemporaryFolder(std::filesystem::path temp) { temp_ = std::move(temp); }

    // The stop flag: true from the check-th check after phase `phase` was sent on.
    bool StopRequested(int phase, int check) {
        if (check == 0 || phases_ < phase) return false;
        return ++checksInPhase_ >= check;
    }

    std::vector<std::pair<UserMessage, std::intptr_t>> messages;

private:
    std::filesystem::path temp_;
    int phases_ = 0;
    int checksInPhase_ = 0;
};

struct PassOptions {
    SqlVersion version = SqlVersion::Sql2008;
    ScanMode mode = ScanMode::Standard;
    // Non-zero: the stop comes at this progress check of the layout pass (the second phase).
    int stopAtPassCheck = 0;
    // Runs on the temporary folder before the session starts.
    std::function<void(const std::filesystem::path& temp)> prepare = nullptr;
};

struct PassRun {
    bool ok = false;
    std::u16string error;
    std::filesystem::path temp;
    std::vector<std::pair<UserMessage, std::intptr_t>> messages;

    std::filesystem::path LayoutFolder() const { return temp / "COLUMNINFO"; }

    // Every file of the layout folder by name, with its bytes.
    std::map<std::string, std::vector<std::uint8_t>> Files() const {
        std::map<std::string, std::vector<std::uint8_t>> files;
        std::error_code ec;
        if (!std::filesystem::is_directory(LayoutFolder(), ec)) return files;
        for (const auto& entry : std::filesystem::directory_iterator(LayoutFolder())) {
            if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadAll(entry.path());
        }
        return files;
    }

    std::optional<LoadedLayout> Layout(std::int32_t objectId) const {
        const auto path = LayoutFolder() / ("ColumnInfo_" + std::to_string(objectId) + "_Temp");
        if (!std::filesystem::is_regular_file(path)) return std::nullopt;
        CSysTableReader reader;
        if (!reader.LoadColumnLayout(path)) return std::nullopt;
        return LoadedLayout{reader.Columns(),         reader.PositionMap(),      reader.PhysicalColumns(),
                            reader.IdentityPairs(),   reader.AllocationUnitId(), reader.AllocationUnits()};
    }

    // The lParam of the last progress phase and the progress steps sent after it.
    std::pair<std::intptr_t, int> LastPhase() const {
        std::pair<std::intptr_t, int> last{-1, 0};
        for (const auto& [message, lParam] : messages) {
            if (message == UM_PROGRESSPHASE) last = {lParam, 0};
            if (message == UM_PROGRESSSTEP) ++last.second;
        }
        return last;
    }
};

// Writes the file into the folder and recovers it with a temporary folder named after the
// scan mode, so that runs of both modes can share the folder.
inline PassRun RunPass(const ScratchDir& folder, const testsupport::MdfBuilder& mdf, const PassOptions& options) {
    const auto file = folder / "x.mdf";
    mdf.writeTo(file);
    PassRun run;
    run.temp = folder / (options.mode == ScanMode::Standard ? "temp-standard" : "temp-advanced");
    std::filesystem::remove_all(run.temp);
    std::filesystem::create_directories(run.temp);
    if (options.prepare) options.prepare(run.temp);

    PassOwner owner(run.temp);
    CVantorSQLParser session;
    session.version = options.version;
    session.scanMode = options.mode;
    session.owner = &owner;
    session.progressCallback = [&owner, check = options.stopAtPassCheck] { return owner.StopRequested(2, check); };
    run.ok = session.Parse(file);
    run.error = session.ErrorText();
    run.messages = owner.messages;
    return run;
}

}  // namespace pendrel::test
