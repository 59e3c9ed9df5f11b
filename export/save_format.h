#pragma once
// The outputs a save can write, in one list: the command line's --format and the
// desktop's saving-mode dialog both offer these, with the same refusals. A new output
// is one entry here (and its sink).

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/row_sink.h"
#include "export/save_run_items.h"

namespace pendrel {

// What a format's save is pointed at.
enum class SaveFormatTarget {
    Folder,   // files written into a folder
    NewFile,  // one new file, in an existing folder
};

struct SaveFormat {
    std::string_view name;            // the --format value
    std::u16string_view label;        // the saving-mode dialog's choice
    SaveFormatTarget target = SaveFormatTarget::Folder;
    std::string_view fileExtension;   // NewFile: the extension a proposed file name takes
    bool tablesOnly = false;          // saves the tables' rows and nothing else
    bool savesDeletedRows = false;    // can save the tables' deleted rows apart
    // The output of a save to this folder or file; nothing for the scripts.
    std::unique_ptr<ISaveSink> (*makeSink)(const std::filesystem::path& target) = nullptr;

    bool IsScripts() const { return makeSink == nullptr; }
};

// Every format, the scripts first: they are the default.
std::span<const SaveFormat> SaveFormats();
const SaveFormat& ScriptsFormat();
// The format of the --format value; nothing for an unknown one.
const SaveFormat* FindSaveFormat(std::string_view name);
// The names of the formats for which the test holds, as a list: "csv and sqlite"
// (conjunction "and") or "scripts, csv or sqlite" (conjunction "or").
std::string SaveFormatNames(bool (*test)(const SaveFormat&), std::string_view conjunction);

// Why the format cannot make this save, as a sentence without the command's prefix;
// nothing when it can.
std::optional<std::string> SaveFormatRefusal(const SaveFormat& format, bool toServer, bool deletedRows);

// Leaves out the items the format does not save (a tables-only format keeps the tables).
void KeepItemsTheFormatSaves(const SaveFormat& format, std::vector<SaveItem>& items);

}  // namespace pendrel
