#include "tests/support/sample_database.h"

#include <string>

#include "tests/support/field_values.h"

namespace pendrel::testsupport::sample {
namespace {

using namespace sqltype;

// Reproducible bytes: a tiny xorshift generator with a fixed seed.
Bytes patternBytes(std::size_t n, std::uint32_t seed) {
    Bytes out;
    out.reserve(n);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    return out;
}

Bytes pictureBytes(std::size_t n, std::uint32_t seed) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendBytes(out, patternBytes(n - out.size(), seed));
    return out;
}

std::string longReport() {
    std::string text;
    for (int line = 1; text.size() < 20000; ++line) {
        std::string number = std::to_string(line);
        number.insert(0, 4 - number.size(), '0');
        text += "Line " + number + ": the quick brown fox jumps over the lazy dog.\r\n";
    }
    text.resize(20000);
    return text;
}

void customers(DatabaseBuilder& db) {
    db.addTable(TableDef(kCustomersId, "Customers",
                         {
                             ColumnDef("CustomerId", kInt).notNull().withIdentity(1, 1),
                             ColumnDef("Name", kNVarChar, 100).notNull(),
                             ColumnDef("City", kVarChar, 30),
                             ColumnDef("Phone", kVarChar, 20).ofUserType(kPhoneNumberTypeId),
                             ColumnDef("IsActive", kBit).notNull(),
                             ColumnDef("IsVip", kBit).notNull(),
                             ColumnDef("Rating", kTinyInt),
                             ColumnDef("CreatedOn", kDateTime).notNull(),
                             ColumnDef("Code", kChar, 5).notNull(),
                             ColumnDef("Balance", kMoney),
                         }));
    using namespace val;
    db.addRow(kCustomersId, {int32(1), nvarchar("Alice Martin"), varchar("Lyon"), varchar("+33 4 72 00 00 01"),
                             bit(true), bit(false), tinyint(5), datetime(2011, 3, 14, 9, 30), chars("C0001", 5),
                             money(12345000)});
    db.addRow(kCustomersId, {int32(2), nvarchar("Bob O'Neil"), varchar("Boston"), null(), bit(true), bit(true),
                             tinyint(4), datetime(2012, 7, 1), chars("C0002", 5), money(-152500)});
    db.addRow(kCustomersId, {int32(3), nvarchar("Chloé Dubois"), null(), varchar("+33 1 40 00 00 03"), bit(false),
                             bit(false), null(), datetime(2013, 12, 31, 23, 59, 59, 299), chars("C0003", 5),
                             null()});
    db.addRow(kCustomersId, {int32(4), nvarchar("Đorđe Petrović"), varchar("Beograd"), null(), bit(true),
                             bit(false), tinyint(3), datetime(2010, 1, 1, 12), chars("C0004", 5), money(0)});
    db.addRow(kCustomersId, {int32(5), nvarchar("Erik Lund"), varchar("Malm\xF6"), varchar("+46 40 00 00 05"),
                             bit(true), bit(true), tinyint(2), datetime(2014, 2, 28, 18, 45, 30), chars("C0005", 5),
                             money(999999999)});
    KeyDef pk(kPkCustomersId, "PK_Customers", kCustomersId, {1});
    db.addKey(pk);
}

void orders(DatabaseBuilder& db) {
    db.addTable(TableDef(kOrdersId, "Orders",
                         {
                             ColumnDef("OrderId", kBigInt).notNull(),
                             ColumnDef("CustomerId", kInt).notNull(),
                             ColumnDef("OrderDate", kDate).notNull(),
                             ColumnDef("ShippedAt", kSmallDateTime),
                             ColumnDef("Quantity", kSmallInt).notNull(),
                             ColumnDef("UnitPrice", kMoney).notNull(),
                             ColumnDef("Discount", kSmallMoney),
                             ColumnDef("Total", kDecimal).withPrecision(18, 2).notNull(),
                             ColumnDef("Weight", kFloat),
                             ColumnDef("Ratio", kReal),
                             ColumnDef("Amount", kNumeric).withPrecision(10, 3),
                             ColumnDef("Note", kNChar, 20),
                             ColumnDef("Priority", kTinyInt).notNull(),
                             ColumnDef("IsGift", kBit).notNull(),
                         }));
    using namespace val;
    db.addRow(kOrdersId, {bigint(100001), int32(1), date(2013, 1, 15), smalldatetime(2013, 1, 16, 8, 30), smallint(2),
                          money(199900), smallmoney(15000), decimal("39.98", 18, 2), float64(1.25), real(0.5f),
                          decimal("12.345", 10, 3), nchars("fragile", 10), tinyint(1), bit(false)});
    db.addRow(kOrdersId, {bigint(100002), int32(1), date(2013, 2, 1), null(), smallint(1), money(2500000), null(),
                          decimal("250.00", 18, 2), null(), real(0.25f), decimal("-0.050", 10, 3), null(), tinyint(2),
                          bit(true)});
    db.addRow(kOrdersId, {bigint(100003), int32(2), date(2013, 3, 10), smalldatetime(2013, 3, 12, 17, 5),
                          smallint(10), money(35000), smallmoney(2500), decimal("32.50", 18, 2), float64(10.0),
                          real(1.0f), decimal("1000", 10, 3), nchars("gift", 10), tinyint(3), bit(true)});
    db.addRow(kOrdersId, {bigint(100004), int32(4), date(2014, 7, 4), smalldatetime(2014, 7, 5), smallint(3),
                          money(12345678), smallmoney(0), decimal("3703.70", 18, 2), float64(1e20), real(1.5f),
                          decimal("0.001", 10, 3), nchars("", 10), tinyint(1), bit(false)});
    db.addRow(kOrdersId, {bigint(100005), int32(5), date(2015, 12, 31), null(), smallint(1), money(-50000),
                          smallmoney(-100), decimal("-5.00", 18, 2), float64(-0.001), real(-2.5f), null(),
                          nchars("Übergröße", 10), tinyint(2), bit(false)});
    db.addRow(kOrdersId, {bigint(100006), int32(3), date(1999, 12, 31), smalldatetime(2000, 1, 1, 0, 1), smallint(7),
                          money(100), null(), decimal("0.07", 18, 2), float64(3.0), real(0.1f),
                          decimal("999999.999", 10, 3), nchars("express", 10), tinyint(3), bit(true)});
    db.addDefault(ModuleDef(kQuantityDefaultId, "DF_Orders_Quantity", "D ", "((1))", kOrdersId), 5);
    db.addCheck(ModuleDef(kQuantityCheckId, "CK_Orders_Quantity", "C ", "([Quantity]>(0))", kOrdersId), 5);
}

void documents(DatabaseBuilder& db) {
    db.addTable(TableDef(kDocumentsId, "Documents",
                         {
                             ColumnDef("DocId", kInt).notNull(),
                             ColumnDef("Title", kVarChar, 100).notNull(),
                             ColumnDef("Body", kText),
                             ColumnDef("Picture", kImage),
                             ColumnDef("Summary", kNVarChar, 400),
                         }));
    using namespace val;
    db.addRow(kDocumentsId, {int32(1), varchar("Short note"), text("Hello from a small text value."),
                             image(pictureBytes(48, 7)), nvarchar("A short one")});
    db.addRow(kDocumentsId,
              {int32(2), varchar("Long report"), text(longReport()), image(pictureBytes(9000, 11)), null()});
    db.addRow(kDocumentsId, {int32(3), varchar("Empty"), null(), null(), nvarchar("Nothing stored outside the row")});
}

}  // namespace

void describe(DatabaseBuilder& db) {
    db.addUserType(UserTypeDef(kPhoneNumberTypeId, "PhoneNumber", kVarChar, 20));
    customers(db);
    orders(db);
    documents(db);
    db.addModule(ModuleDef(kActiveCustomersViewId, "vActiveCustomers", "V ",
                           "CREATE VIEW dbo.vActiveCustomers\r\nAS\r\n"
                           "SELECT CustomerId, Name, City FROM dbo.Customers WHERE IsActive = 1\r\n"));
    db.addModule(ModuleDef(kOrdersByCustomerProcId, "uspOrdersByCustomer", "P ",
                           "CREATE PROCEDURE dbo.uspOrdersByCustomer @CustomerId int\r\nAS\r\nBEGIN\r\n"
                           "    SELECT OrderId, OrderDate, Total FROM dbo.Orders\r\n"
                           "    WHERE CustomerId = @CustomerId ORDER BY OrderDate;\r\nEND\r\n"));
}

MdfBuilder make() {
    DatabaseBuilder::Options options;
    options.layout = CatalogLayout::Sql2008;
    options.bootVersion = kBootVersion;
    options.tornPageProtection = true;
    DatabaseBuilder db(options);
    describe(db);
    return db.build();
}

}  // namespace pendrel::testsupport::sample
