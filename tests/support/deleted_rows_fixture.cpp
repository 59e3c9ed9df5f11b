#include "tests/support/deleted_rows_fixture.h"

#include <algorithm>
#include <string>

#include "engine/deleted_records.h"
#include "tests/support/field_values.h"
#include "tests/support/page_builder.h"

namespace pendrel::testsupport {

Bytes Rewritten(PageView page, std::uint16_t slot, std::int32_t id, std::string_view name) {
    const std::uint16_t at = slotOffset(page, slot);
    Bytes record(page.begin() + at, page.begin() + at + RecordLength(page, at));
    putLE<std::int32_t>(record, 4, id);
    const Bytes text = rawBytes(name);
    std::copy(text.begin(), text.end(), record.end() - static_cast<std::ptrdiff_t>(text.size()));
    return record;
}

DeletedPlaces BuildWithDeletedRows(DatabaseBuilder& db) {
    db.addTable(TableDef(kDeletedRowsTable, "Orders",
                         {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Name", sqltype::kVarChar, 20)}));
    for (std::size_t i = 0; i < kDeletedRowsTableRows; ++i) {
        db.addRow(kDeletedRowsTable, {val::int32(static_cast<std::int32_t>(i)), val::varchar("row " + std::to_string(i))});
    }
    db.build();
    DeletedPlaces places;
    places.pages = db.placement(kDeletedRowsTable).dataPages;
    if (places.pages.size() != 2) return places;
    PageBuilder first(db.mdf().page(places.pages[0]));
    places.ghostAt = slotOffset(first.bytes(), 1);
    places.reusedAt = slotOffset(first.bytes(), 2);
    first.ghostRecord(1);
    first.slot(2, first.leaveRecord(Rewritten(first.bytes(), 2, 99, "new 9")));
    PageBuilder second(db.mdf().page(places.pages[1]));
    places.oldVersionAt = slotOffset(second.bytes(), 1);
    second.slot(1, second.leaveRecord(Rewritten(second.bytes(), 1, 5, "ROW 5")));
    second.leaveRecord(Rewritten(second.bytes(), 2, 6, "row 6"));
    std::copy(first.bytes().begin(), first.bytes().end(), db.mdf().page(places.pages[0]).begin());
    std::copy(second.bytes().begin(), second.bytes().end(), db.mdf().page(places.pages[1]).begin());
    return places;
}

}  // namespace pendrel::testsupport
