// Catalog rows, user tables and whole databases from the test-support writer land
// where the catalog declarations and the record format place them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/page.h"
#include "tests/support/catalog_row.h"
#include "tests/support/catalog_writer.h"
#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"
#include "tests/support/mdf_builder.h"
#include "tests/support/record_builder.h"
#include "tests/support/sample_database.h"
#include "tests/support/user_table.h"

namespace pendrel::testsupport {
namespace {

constexpr CatalogLayout kLayouts[] = {CatalogLayout::Sql2000, CatalogLayout::Sql2005, CatalogLayout::Sql2008};

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) { return loadLE<std::uint16_t>(b.data() + at); }

// Column value as the record format cuts it: nothing for NULL, missing or empty values.
std::optional<Bytes> cutColumn(std::span<const std::uint8_t> rec, std::int16_t place, std::size_t length,
                               std::size_t nullBit) {
    const std::uint16_t f = u16(rec, 2);
    const std::uint16_t c = u16(rec, f);
    const std::size_t b = (rec[0] & kStatusNullBitmap) ? (c + 7u) / 8u : 0;
    if (b != 0 && ((rec[f + 2 + nullBit / 8] >> (nullBit % 8)) & 1)) return std::nullopt;
    if (place >= 4) return Bytes(rec.begin() + place, rec.begin() + place + static_cast<std::ptrdiff_t>(length));
    if (!(rec[0] & kStatusVariablePart)) return std::nullopt;
    const auto n = static_cast<std::size_t>(-place);
    const std::uint16_t v = u16(rec, f + 2 + b);
    if (n > v) return std::nullopt;
    const std::size_t entries = f + 4 + b;
    const std::size_t start = n == 1 ? entries + 2u * v : (u16(rec, entries + 2 * (n - 2)) & 0x1FFFu);
    const std::size_t end = u16(rec, entries + 2 * (n - 1)) & 0x1FFFu;
    if (start >= end) return std::nullopt;
    return Bytes(rec.begin() + static_cast<std::ptrdiff_t>(start), rec.begin() + static_cast<std::ptrdiff_t>(end));
}

bool overlappedByLaterColumn(const CatalogTableDecl& t, std::size_t k) {
    const CatalogColumnDecl& c = t.columns[k];
    for (std::size_t j = k + 1; j < t.columns.size(); ++j) {
        const CatalogColumnDecl& d = t.columns[j];
        if (d.place >= 4 && d.place < c.place + c.length && c.place < d.place + d.length) return true;
    }
    return false;
}

TEST(CatalogRecord, EveryColumnOfEveryTableLiesAtItsDeclaredPlace) {
    for (const CatalogLayout layout : kLayouts) {
        for (const CatalogTableDecl& table : catalogTables(layout)) {
            for (const bool withVariables : {true, false}) {
                CatalogRow row;
                std::vector<std::optional<Bytes>> expected(table.columns.size());
                for (std::size_t k = 0; k < table.columns.size(); ++k) {
                    const CatalogColumnDecl& c = table.columns[k];
                    const auto tag = static_cast<std::uint8_t>(0x40 + k);
                    if (c.place >= 4) {
                        if (overlappedByLaterColumn(table, k)) continue;
                        if (c.typeId == 175) {
                            row[std::string(c.name)] = std::string(1, static_cast<char>(tag));
                            Bytes padded(c.length, ' ');
                            padded[0] = tag;
                            expected[k] = padded;
                        } else if (c.length <= 8 && c.typeId != 173 && c.typeId != 165) {
                            const std::int64_t value = 0x0102030405060700LL | tag;
                            row[std::string(c.name)] = value;
                            Bytes full;
                            appendLE<std::int64_t>(full, value);
                            expected[k] = Bytes(full.begin(), full.begin() + c.length);
                        } else {
                            Blob blob{Bytes(c.length, tag), false};
                            expected[k] = blob.bytes;
                            row[std::string(c.name)] = blob;
                        }
                    } else if (withVariables) {
                        if (c.typeId == 231) {
                            const std::u16string text = {u'N', static_cast<char16_t>(tag)};
                            row[std::string(c.name)] = text;
                            expected[k] = utf16le(text);
                        } else {
                            Blob blob{Bytes(3 + k, tag), false};
                            expected[k] = blob.bytes;
                            row[std::string(c.name)] = blob;
                        }
                    }
                }
                const Bytes record = encodeCatalogRecord(table, row);
                const std::string where = std::string(table.name) + (withVariables ? " full" : " fixed only");
                EXPECT_EQ(record[1], 0) << where;
                EXPECT_EQ(u16(record, u16(record, 2)), table.columns.size()) << where;
                for (std::size_t k = 0; k < table.columns.size(); ++k) {
                    const CatalogColumnDecl& c = table.columns[k];
                    if (c.place >= 4 && !expected[k]) continue;  // overlapped, not checked
                    EXPECT_EQ(cutColumn(record, c.place, c.length, k), expected[k]) << where << " " << c.name;
                }
            }
        }
    }
}

TEST(CatalogRecord, RejectsUndeclaredColumnsAndUnsuitableValues) {
    const CatalogTableDecl& objects = catalogTable(CatalogLayout::Sql2008, "SysSchObjs");
    EXPECT_THROW(encodeCatalogRecord(objects, {{"nonesuch", 1}}), std::invalid_argument);
    EXPECT_THROW(encodeCatalogRecord(objects, {{"type", std::string("TOO")}}), std::invalid_argument);
    EXPECT_THROW(encodeCatalogRecord(objects, {{"name", 5}}), std::invalid_argument);
    EXPECT_THROW(catalogTable(CatalogLayout::Sql2005, "SysRSCols"), std::invalid_argument);
}

TEST(CatalogWriter, EachTableIsAChainOfPagesWithItsHeaderIds) {
    struct Case {
        CatalogLayout layout;
        const char* table;
        const char* column;
        std::uint32_t objectId;
        std::uint16_t indexId;
    };
    for (const Case& c : {Case{CatalogLayout::Sql2008, "SysSchObjs", "id", 34, 1},
                          Case{CatalogLayout::Sql2008, "SysRSCols", "rsid", 3, 1},
                          Case{CatalogLayout::Sql2000, "SysObjects", "id", 1, 0}}) {
        CatalogWriter writer(c.layout);
        writer.setMaxRecordsPerPage(4);
        for (int i = 0; i < 10; ++i) writer.add(c.table, {{c.column, i}});
        MdfBuilder mdf;
        const CatalogPages pages = writer.writeTo(mdf);
        const std::vector<std::uint32_t>& chain = pages.at(c.table);
        ASSERT_EQ(chain.size(), 3u) << c.table;
        std::size_t slots = 0;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const PageHeader h = PageHeader::read(mdf.page(chain[i]));
            EXPECT_EQ(h.type, page_type::kData);
            EXPECT_EQ(h.objectId, c.objectId) << c.table;
            EXPECT_EQ(h.indexId, c.indexId) << c.table;
            EXPECT_EQ(h.pageId, chain[i]);
            EXPECT_EQ(h.prevPage, i == 0 ? 0u : chain[i - 1]);
            EXPECT_EQ(h.nextPage, i + 1 == chain.size() ? 0u : chain[i + 1]);
            slots += h.slotCount;
        }
        EXPECT_EQ(slots, 10u);
    }
}

TEST(UserTable, LayoutPacksBitsAndNumbersVariableColumnsInOrder) {
    using namespace sqltype;
    const std::vector<ColumnDef> columns = {
        ColumnDef("a", kInt), ColumnDef("b", kBit),      ColumnDef("c", kVarChar, 10), ColumnDef("d", kBit),
        ColumnDef("e", kDate), ColumnDef("f", kNVarChar, 20), ColumnDef("g", kText),
    };
    const RecordLayout layout = recordLayout(columns);
    const std::vector<std::pair<std::int16_t, std::uint8_t>> places = {{4, 0}, {8, 0}, {-1, 0}, {8, 1},
                                                                        {9, 0}, {-2, 0}, {-3, 0}};
    ASSERT_EQ(layout.columns.size(), places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        EXPECT_EQ(layout.columns[k].offset, places[k].first) << k;
        EXPECT_EQ(layout.columns[k].bitPos, places[k].second) << k;
    }
    EXPECT_EQ(layout.fixedEnd, 12);

    MdfBuilder mdf;
    LobStore lobs(mdf, LobStore::Options{});
    const Bytes withText = encodeUserRecord(columns, layout,
                                            {val::int32(-2), val::bit(false), val::null(), val::bit(true),
                                             val::date(2001, 2, 3), val::nvarchar("x"), val::text("long text")},
                                            &lobs);
    EXPECT_EQ(cutColumn(withText, 4, 4, 0), encode::int32(-2));
    EXPECT_EQ(withText[8], 0b10);  // b false at bit 0, d true at bit 1
    EXPECT_EQ(cutColumn(withText, -1, 0, 2), std::nullopt);
    EXPECT_EQ(cutColumn(withText, -2, 0, 5), utf16le(u"x"));
    const std::uint16_t f = u16(withText, 2);
    EXPECT_EQ(u16(withText, f + 5 + 2 * 2) & kComplexColumnBit, kComplexColumnBit);  // g holds a text pointer
    EXPECT_EQ(cutColumn(withText, -3, 0, 6)->size(), 16u);

    const Bytes trailingNull = encodeUserRecord(columns, layout,
                                                {val::int32(1), val::bit(true), val::varchar("v"), val::bit(false),
                                                 val::date(2001, 2, 3), val::null(), val::null()},
                                                &lobs);
    EXPECT_EQ(u16(trailingNull, u16(trailingNull, 2) + 3), 1);  // only the first variable column is stored
}

std::int64_t intOf(const CatalogRow& row, const char* column) { return std::get<std::int64_t>(row.at(column)); }

TEST(DatabaseBuilder, TablePagesAndCatalogRowsAgreeInEveryLayout) {
    using namespace sqltype;
    constexpr std::int32_t kTableId = 1977058079;
    for (const CatalogLayout layout : kLayouts) {
        DatabaseBuilder::Options options;
        options.layout = layout;
        options.bootVersion = layout == CatalogLayout::Sql2000 ? 539 : layout == CatalogLayout::Sql2005 ? 611 : 706;
        DatabaseBuilder db(options);
        db.addTable(TableDef(kTableId, "T", {ColumnDef("Id", kInt).notNull().withIdentity(7, 3),
                                             ColumnDef("Flag", kBit), ColumnDef("Name", kVarChar, 20),
                                             ColumnDef("Body", kText)}));
        db.addRow(kTableId, {val::int32(7), val::bit(true), val::varchar("one"), val::text(std::string(300, 'x'))});
        db.addRow(kTableId, {val::int32(10), val::null(), val::null(), val::null()});
        const MdfBuilder& mdf = db.build();
        const TablePlacement& p = db.placement(kTableId);
        const char* where = layout == CatalogLayout::Sql2000 ? "2000" : layout == CatalogLayout::Sql2005 ? "2005" : "2008";

        ASSERT_EQ(p.dataPages.size(), 1u) << where;
        const PageHeader h = PageHeader::read(mdf.page(p.dataPages[0]));
        EXPECT_EQ(h.slotCount, 2) << where;
        EXPECT_EQ(h.objectId, p.headerObjectId) << where;
        EXPECT_EQ(h.indexId, p.headerIndexId) << where;
        ASSERT_FALSE(p.textPages.empty()) << where;
        EXPECT_EQ(PageHeader::read(mdf.page(p.textPages[0])).type, page_type::kTextMix) << where;

        const CatalogWriter& catalog = db.catalog();
        if (layout == CatalogLayout::Sql2000) {
            EXPECT_EQ(h.objectId, static_cast<std::uint32_t>(kTableId));
            const auto& columns = catalog.rows("SysColumns");
            const auto id = std::find_if(columns.begin(), columns.end(), [](const CatalogRow& r) {
                return intOf(r, "id") == kTableId && intOf(r, "colid") == 1;
            });
            ASSERT_NE(id, columns.end());
            const Bytes& autoval = std::get<Blob>(id->at("autoval")).bytes;
            ASSERT_GT(autoval.size(), 12u);
            EXPECT_EQ(loadLE<std::int32_t>(autoval.data() + 8), 7);
            EXPECT_EQ(loadLE<std::int32_t>(autoval.data() + 4), 3);
            EXPECT_NE(autoval[12], 0);
            const auto& indexes = catalog.rows("SysIndexes");
            EXPECT_TRUE(std::any_of(indexes.begin(), indexes.end(), [](const CatalogRow& r) {
                return intOf(r, "id") == kTableId && intOf(r, "rowcnt") == 2;
            }));
            continue;
        }

        EXPECT_GT(h.objectId, 13u) << where;
        EXPECT_EQ(p.allocationUnitId, allocationUnitId(h.indexId, h.objectId)) << where;
        const auto& units = catalog.rows("SysAllocUnits");
        EXPECT_TRUE(std::any_of(units.begin(), units.end(), [&](const CatalogRow& r) {
            return intOf(r, "type") == 1 && intOf(r, "auid") == static_cast<std::int64_t>(p.allocationUnitId) &&
                   intOf(r, "ownerid") == static_cast<std::int64_t>(p.rowsetId);
        })) << where;
        const auto& rowsets = catalog.rows("SysRowSets");
        EXPECT_TRUE(std::any_of(rowsets.begin(), rowsets.end(), [&](const CatalogRow& r) {
            return intOf(r, "idmajor") == kTableId && intOf(r, "idminor") == 0 &&
                   intOf(r, "rowsetid") == static_cast<std::int64_t>(p.rowsetId) && intOf(r, "rcrows") == 2;
        })) << where;
        const auto& pars = catalog.rows("SysColPars");
        const auto id = std::find_if(pars.begin(), pars.end(), [](const CatalogRow& r) {
            return intOf(r, "id") == kTableId && intOf(r, "colid") == 1;
        });
        ASSERT_NE(id, pars.end());
        const Bytes& idtval = std::get<Blob>(id->at("idtval")).bytes;
        ASSERT_GT(idtval.size(), 12u);
        EXPECT_EQ(loadLE<std::int32_t>(idtval.data() + 8), 7);
        EXPECT_EQ(loadLE<std::int32_t>(idtval.data() + 4), 3);

        // Stored-column offsets of the catalog are the ones the records were built with.
        const RecordLayout recordPlaces = recordLayout(db.table(kTableId).columns);
        const bool is2008 = layout == CatalogLayout::Sql2008;
        const auto& stored = catalog.rows(is2008 ? "SysRSCols" : "SysHobtcolumns");
        std::size_t matched = 0;
        for (const CatalogRow& r : stored) {
            if (intOf(r, is2008 ? "rsid" : "hobtid") != static_cast<std::int64_t>(p.rowsetId)) continue;
            const auto colid = static_cast<std::size_t>(intOf(r, is2008 ? "hbcolid" : "hobtcolumnid"));
            const StoredColumn& s = recordPlaces.columns.at(colid - 1);
            EXPECT_EQ(static_cast<std::int16_t>(intOf(r, is2008 ? "offset" : "offsetleaf")), s.offset) << where;
            EXPECT_EQ(intOf(r, is2008 ? "bitpos" : "bitposleaf"), s.bitPos) << where;
            ++matched;
        }
        EXPECT_EQ(matched, 4u) << where;
    }
}

TEST(SampleDatabase, IsTheSameOnEveryBuildAndCarriesItsVersion) {
    const MdfBuilder first = sample::make();
    const MdfBuilder second = sample::make();
    EXPECT_EQ(first.bytes(), second.bytes());
    EXPECT_GT(first.size(), 73830u);
    EXPECT_LT(first.size(), 1024u * 1024u);
    EXPECT_EQ(loadLE<std::int16_t>(first.bytes().data() + kBootVersionOffset), sample::kBootVersion);
}

}  // namespace
}  // namespace pendrel::testsupport
