#include "export/save_run_report.h"

#include "convert/utf.h"

namespace pendrel {
namespace {

constexpr std::u16string_view kEnd = u"\r\n";

std::u16string Number(std::uint64_t value) { return FromUtf8(std::to_string(value)); }

std::u16string Plural(std::uint64_t count, std::u16string_view one, std::u16string_view many) {
    return Number(count) + u" " + std::u16string(count == 1 ? one : many);
}

std::u16string_view KindText(const SaveItem& item) {
    if (item.deletedRows) return u"deleted rows";
    if (item.addedColumns) return u"computed columns";
    switch (item.kind) {
        case ObjectKind::Table: return u"table";
        case ObjectKind::UserType: return u"user data type";
        case ObjectKind::PrimaryKey: return u"primary key";
        case ObjectKind::UniqueKey: return u"unique key";
        case ObjectKind::CheckConstraint: return u"constraint";
        case ObjectKind::TableDefault: return u"table default";
        case ObjectKind::Index: return u"index";
        case ObjectKind::ForeignKey: return u"foreign key";
        case ObjectKind::Other: break;
    }
    if (item.category == kCategoryViews) return u"view";
    if (item.category == kCategoryProcedures) return u"stored procedure";
    if (item.category == kCategoryFunctions) return u"function";
    if (item.category == kCategoryTriggers) return u"trigger";
    if (item.category == kCategoryDefaults) return u"default";
    if (item.category == kCategoryRules) return u"rule";
    return u"object";
}

std::u16string PathText(const std::filesystem::path& path) { return FromUtf8(path.string()); }

}  // namespace

std::u16string CompletionReportText(const SaveReport& report) {
    std::size_t saved = 0;
    std::u16string tables;
    std::u16string notSaved;
    for (const SavedObject& object : report.objects) {
        if (object.saved) ++saved;
        // A dropped object's records are named below, as the table they were saved into.
        if (object.item.kind == ObjectKind::Table && object.saved && !object.item.droppedObject) {
            if (!object.item.deletedRows) {
                tables += u"  " + object.item.name + u": " + Plural(object.rows, u"row", u"rows") +
                          (object.account ? AccountNote(*object.account) : std::u16string()) + std::u16string(kEnd);
            }
            // Deleted rows saved on their own are named even when none were found.
            if (object.deletedRows && (*object.deletedRows != 0 || object.item.deletedRows)) {
                tables += u"  " + object.item.name + u"_deleted: " +
                          Plural(*object.deletedRows, u"deleted row", u"deleted rows") + std::u16string(kEnd);
            }
        }
        if (!object.saved) {
            notSaved += u"  " + object.item.name + u" (" + std::u16string(KindText(object.item)) + u")" +
                        std::u16string(kEnd);
        }
    }

    for (const DroppedObjectSaved& dropped : report.droppedObjects) {
        tables += u"  " + dropped.table + u": " + Plural(dropped.rows, u"deleted row", u"deleted rows") +
                  std::u16string(kEnd);
    }

    const bool outputFailed = !report.outputErrors.empty() || report.lostLogLines != 0;
    const AccountTotals losses = report.Losses();
    std::u16string text;
    if (report.stopped) {
        text = report.outputErrors.empty() ? u"Process stopped." : u"Process stopped: an output could not be written.";
    } else if (outputFailed) {
        text = u"Process completed with errors: an output could not be written.";
    } else {
        text = losses.Lossy() ? u"Process completed with losses: the file's damage cost rows." : u"Process Completed.";
    }
    text += kEnd;
    text += u"Objects saved: " + Number(saved) + u" of " + Number(report.selected);
    if (!report.outputDescription.empty()) {
        text += u", " + report.outputDescription;
    } else {
        text += report.batchFileMode ? u", as scripts in " + PathText(report.savingFolder) : u", to the SQL Server database";
    }
    text += kEnd;
    if (report.stopped) {
        text += u"The save ended early";
        if (!report.fileError.empty()) text += u" (" + FromUtf8(report.fileError) + u")";
        text += u"; " + Plural(report.selected - report.objects.size(), u"object was", u"objects were") +
                u" not reached.";
        text += kEnd;
    }
    if (!tables.empty()) text += u"Rows written per table:" + std::u16string(kEnd) + tables;
    if (!notSaved.empty()) text += u"Not saved:" + std::u16string(kEnd) + notSaved;

    text += u"Errors logged: " + Number(report.errorLines.size());
    if (!report.errorLines.empty()) text += u" (in " + PathText(report.errorLog) + u")";
    text += kEnd;
    for (const std::u16string& line : report.errorLines) text += u"  " + line + std::u16string(kEnd);
    if (report.lostLogLines != 0) {
        text += Plural(report.lostLogLines, u"more error line", u"more error lines") + u" could not be logged (" +
                FromUtf8(report.logError) + u")" + std::u16string(kEnd);
    }
    // Output failures are logged as they happen; one the log lost still shows here.
    if (!report.outputErrors.empty() && report.lostLogLines != 0) {
        text += u"Output errors:" + std::u16string(kEnd);
        for (const std::string& error : report.outputErrors) text += u"  " + FromUtf8(error) + std::u16string(kEnd);
    }

    if (!report.unordered.empty()) {
        text += u"No creation order was found for these objects, which name each other; they were saved in tree "
                u"order and may need to be run again:" +
                std::u16string(kEnd);
        for (const std::u16string& name : report.unordered) text += u"  " + name + std::u16string(kEnd);
    }

    if (report.batchFileMode && !report.scripts.empty()) {
        text += u"Run the scripts in this order:" + std::u16string(kEnd);
        for (std::size_t k = 0; k < report.scripts.size(); ++k) {
            text += u"  " + Number(k + 1) + u". " + PathText(report.scripts[k].filename()) + std::u16string(kEnd);
        }
        if (report.bulkFiles > 0) {
            text += u"The data scripts load " + Plural(report.bulkFiles, u"\"_Bulk\" file", u"\"_Bulk\" files") +
                    u" by their full paths in " + PathText(report.savingFolder) +
                    u": run them before the folder is moved." + std::u16string(kEnd);
        }
    }
    // Last, so that a save that lost rows never ends like a complete one.
    if (losses.Lossy()) text += u"The save lost data: " + DamageNotice(losses) + std::u16string(kEnd);
    return text;
}

}  // namespace pendrel
