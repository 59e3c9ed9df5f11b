#include "export/save_format.h"

#include <string>

#include "export/bulk_sink.h"
#include "export/csv_sink.h"
#include "export/sqlite_sink.h"

namespace pendrel {

const SaveFormatInfo& FormatInfo(SaveFormat format) {
    for (const SaveFormatInfo& info : kSaveFormats) {
        if (info.format == format) return info;
    }
    return kSaveFormats.front();
}

std::optional<SaveFormat> SaveFormatNamed(std::string_view name) {
    for (const SaveFormatInfo& info : kSaveFormats) {
        if (info.name == name) return info.format;
    }
    return std::nullopt;
}

std::string SaveFormatNames(std::string_view lastSeparator) {
    std::string names;
    for (std::size_t k = 0; k < kSaveFormats.size(); ++k) {
        if (k != 0) names += k + 1 == kSaveFormats.size() ? std::string(lastSeparator) : std::string(", ");
        names += kSaveFormats[k].name;
    }
    return names;
}

std::unique_ptr<ISaveSink> MakeSaveSink(SaveFormat format, const std::filesystem::path& out) {
    switch (format) {
        case SaveFormat::Scripts: return nullptr;
        case SaveFormat::Csv: return std::make_unique<CsvSink>(out);
        case SaveFormat::Sqlite: return std::make_unique<SqliteSink>(out);
        case SaveFormat::Bulk: return std::make_unique<BulkSink>(out);
    }
    return nullptr;
}

}  // namespace pendrel
