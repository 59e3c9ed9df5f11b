#pragma once
// The deterministic sample database (2008-and-later catalog, boot version 661)
// that the build writes to sample/sample.mdf.
//
// Schema dbo (id 1). User type PhoneNumber (id 257, varchar(20)).
// Tables:
//   dbo.Customers (5 rows): CustomerId int identity(1,1) not null, Name nvarchar(50) not null,
//     City varchar(30), Phone PhoneNumber, IsActive bit not null, IsVip bit not null,
//     Rating tinyint, CreatedOn datetime not null, Code char(5) not null, Balance money;
//     primary key PK_Customers (clustered, CustomerId).
//   dbo.Orders (6 rows): OrderId bigint not null, CustomerId int not null, OrderDate date not null,
//     ShippedAt smalldatetime, Quantity smallint not null (default DF_Orders_Quantity ((1)),
//     check CK_Orders_Quantity ([Quantity]>(0))), UnitPrice money not null, Discount smallmoney,
//     Total decimal(18,2) not null, Weight float, Ratio real, Amount numeric(10,3), Note nchar(10),
//     Priority tinyint not null, IsGift bit not null.
//   dbo.Documents (3 rows): DocId int not null, Title varchar(100) not null, Body text,
//     Picture image, Summary nvarchar(200); text and image values live on text pages.
// View dbo.vActiveCustomers, procedure dbo.uspOrdersByCustomer.
// Every page the writer fills carries torn-page protection.

#include <cstdint>

#include "tests/support/database_builder.h"
#include "tests/support/mdf_builder.h"

namespace pendrel::testsupport::sample {

inline constexpr std::int16_t kBootVersion = 661;
inline constexpr std::int32_t kCustomersId = 245575913;
inline constexpr std::int32_t kPkCustomersId = 261575970;
inline constexpr std::int32_t kOrdersId = 277576027;
inline constexpr std::int32_t kDocumentsId = 309576141;
inline constexpr std::int32_t kActiveCustomersViewId = 341576255;
inline constexpr std::int32_t kOrdersByCustomerProcId = 373576369;
inline constexpr std::int32_t kQuantityDefaultId = 405576483;
inline constexpr std::int32_t kQuantityCheckId = 437576597;
inline constexpr std::int32_t kPhoneNumberTypeId = 257;

// Adds the sample's definitions and rows to a builder.
void describe(DatabaseBuilder& db);
// The sample file's bytes.
MdfBuilder make();

}  // namespace pendrel::testsupport::sample
