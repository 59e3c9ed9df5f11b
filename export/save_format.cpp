#include "export/save_format.h"

#include <algorithm>
#include <array>

#include "export/bulk_sink.h"
#include "export/csv_sink.h"
#include "export/sqlite_sink.h"

namespace pendrel {
namespace {

template <class Sink>
std::unique_ptr<ISaveSink> MakeSink(const std::filesystem::path& target) {
    return std::make_unique<Sink>(target);
}

constexpr std::array kFormats = {
    SaveFormat{"scripts", u"T-SQL scripts", SaveFormatTarget::Folder, {}, false, true, nullptr},
    SaveFormat{"csv", u"CSV files (one per table)", SaveFormatTarget::Folder, {}, true, true, &MakeSink<CsvSink>},
    SaveFormat{"sqlite", u"SQLite database", SaveFormatTarget::NewFile, ".db", false, true, &MakeSink<SqliteSink>},
    SaveFormat{"bulk", u"Bulk-load set (bcp native files)", SaveFormatTarget::Folder, {}, false, true,
               &MakeSink<BulkSink>},
};

bool CannotSaveDeletedRows(const SaveFormat& format) { return !format.savesDeletedRows; }

}  // namespace

std::span<const SaveFormat> SaveFormats() { return kFormats; }

const SaveFormat& ScriptsFormat() { return kFormats.front(); }

const SaveFormat* FindSaveFormat(std::string_view name) {
    const auto found = std::ranges::find(kFormats, name, &SaveFormat::name);
    return found == kFormats.end() ? nullptr : &*found;
}

std::string SaveFormatNames(bool (*test)(const SaveFormat&), std::string_view conjunction) {
    std::vector<std::string_view> names;
    for (const SaveFormat& format : kFormats) {
        if (test == nullptr || test(format)) names.push_back(format.name);
    }
    std::string list;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k != 0) list += k + 1 == names.size() ? " " + std::string(conjunction) + " " : std::string(", ");
        list += names[k];
    }
    return list;
}

std::optional<std::string> SaveFormatRefusal(const SaveFormat& format, bool toServer, bool deletedRows) {
    if (toServer && !format.IsScripts()) {
        return "--format " + std::string(format.name) + " writes files into --out; it cannot go to a server database";
    }
    if (deletedRows && !format.savesDeletedRows) {
        return "--deleted saves the deleted rows into the scripts; it cannot be combined with --format " +
               SaveFormatNames(CannotSaveDeletedRows, "or");
    }
    return std::nullopt;
}

void KeepItemsTheFormatSaves(const SaveFormat& format, std::vector<SaveItem>& items) {
    if (format.tablesOnly) std::erase_if(items, [](const SaveItem& item) { return item.kind != ObjectKind::Table; });
}

}  // namespace pendrel
