// Column declarations of the system tables that the scan reads, one table per
// catalog slot, in slot order. Places: 4 or more is a fixed offset inside the
// record, -n is variable-length column n.
#include "engine/catalog_schema.h"

namespace pendrel {
namespace {
constexpr CatalogColumnDecl kSysObjects[] = {
    {"name", 231, 256, -1, true},
    {"id", 56, 4, 4, true},
    {"xtype", 175, 2, 8, true},
    {"uid", 52, 2, 12, true},
    {"info", 52, 2, 14, false},
    {"status", 56, 4, 16, true},
    {"base_schema_ver", 56, 4, 20, false},
    {"replinfo", 56, 4, 24, false},
    {"parent_obj", 56, 4, 28, true},
    {"crdate", 61, 8, 32, false},
    {"ftcatid", 52, 2, 40, false},
};

constexpr CatalogColumnDecl kSysColumns[] = {
    {"name", 231, 256, -1, true},
    {"id", 56, 4, 4, true},
    {"xtype", 48, 1, 8, true},
    {"typestat", 48, 1, 9, false},
    {"xusertype", 52, 2, 10, true},
    {"length", 52, 2, 12, true},
    {"xprec", 48, 1, 14, true},
    {"xscale", 48, 1, 15, true},
    {"colid", 52, 2, 16, true},
    {"xoffset", 52, 2, 18, true},
    {"bitpos", 48, 1, 20, true},
    {"reserved", 48, 1, 21, false},
    {"colstat", 52, 2, 22, true},
    {"cdefault", 56, 4, 24, true},
    {"domain", 56, 4, 28, true},
    {"number", 52, 2, 32, false},
    {"colorder", 52, 2, 34, true},
    {"autoval", 165, 8000, -2, true},
    {"offset", 52, 2, 36, false},
    {"collationid", 56, 4, 38, true},
    {"language", 56, 4, 42, false},
    {"status", 56, 4, 46, true},
};

// status and groupid are kept for the index scripts (unique, clustered, statistics
// marks and the filegroup).
constexpr CatalogColumnDecl kSysIndexes[] = {
    {"id", 56, 4, 4, true},
    {"status", 56, 4, 8, true},
    {"first", 173, 6, 12, true},
    {"indid", 52, 2, 18, true},
    {"root", 173, 6, 20, true},
    {"minlen", 52, 2, 26, false},
    {"keycnt", 52, 2, 28, true},
    {"groupid", 52, 2, 30, true},
    {"dpages", 56, 4, 32, true},
    {"reserved", 56, 4, 36, false},
    {"used", 56, 4, 40, false},
    {"rowcnt", 127, 8, 44, true},
    {"rowmodctr", 56, 4, 52, false},
    {"reserved3", 48, 1, 56, false},
    {"reserved4", 48, 1, 57, false},
    {"xmaxlen", 52, 2, 58, false},
    {"maxirow", 52, 2, 60, false},
    {"OrigFillFactor", 48, 1, 62, true},
    {"StatVersion", 48, 1, 63, false},
    {"reserved2", 56, 4, 64, false},
    {"FirstIAM", 173, 6, 68, true},
    {"impid", 52, 2, 74, false},
    {"lockflags", 52, 2, 76, false},
    {"pgmodctr", 56, 4, 78, false},
    {"keys", 165, 1088, -1, true},
    {"name", 231, 256, -2, true},
    {"statblob", 34, 16, -3, false},
};

constexpr CatalogColumnDecl kSysTypes[] = {
    {"name", 231, 256, -1, true},
    {"xtype", 48, 1, 4, true},
    {"status", 48, 1, 5, true},
    {"xusertype", 52, 2, 6, true},
    {"length", 52, 2, 8, true},
    {"xprec", 48, 1, 10, true},
    {"xscale", 48, 1, 11, true},
    {"tdefault", 56, 4, 12, true},
    {"domain", 56, 4, 16, true},
    {"uid", 52, 2, 20, true},
    {"reserved", 52, 2, 22, false},
    {"collationid", 56, 4, 24, false},
};

constexpr CatalogColumnDecl kSysProperties[] = {
    {"id", 56, 4, 4, true},
    {"smallid", 52, 2, 8, true},
    {"type", 48, 1, 10, false},
    {"name", 231, 256, -1, true},
    {"value", 98, 8016, -2, true},
};

constexpr CatalogColumnDecl kSysUsers[] = {
    {"uid", 52, 2, 4, true},
    {"status", 52, 2, 6, false},
    {"name", 231, 256, -1, true},
    {"sid", 165, 85, -2, false},
    {"roles", 165, 2048, -3, false},
    {"createdate", 61, 8, 8, false},
    {"updatedate", 61, 8, 16, false},
    {"altuid", 52, 2, 24, false},
    {"password", 165, 256, -4, false},
};

constexpr CatalogColumnDecl kSysComments[] = {
    {"id", 56, 4, 4, true},
    {"number", 52, 2, 8, true},
    {"colid", 52, 2, 10, true},
    {"status", 52, 2, 12, true},
    {"ctext", 165, 8000, -1, true},
};

constexpr CatalogColumnDecl kSysReferences[] = {
    {"constid", 56, 4, 4, true},
    {"fkeyid", 56, 4, 8, true},
    {"rkeyid", 56, 4, 12, true},
    {"rkeyindid", 52, 2, 16, false},
    {"keycnt", 52, 2, 18, true},
    {"forkeys", 165, 32, -1, true},
    {"refkeys", 165, 32, -2, true},
};

constexpr CatalogColumnDecl kSysSchObjs[] = {
    {"id", 56, 4, 4, true},
    {"name", 231, 255, -1, true},
    {"nsid", 56, 4, 8, true},
    {"nsclass", 48, 2, 12, true},
    {"status", 56, 4, 13, true},
    {"type", 175, 2, 17, true},
    {"pid", 56, 4, 19, true},
    {"pclass", 48, 1, 23, true},
    {"intprop", 56, 4, 24, true},
    {"created", 61, 8, 28, true},
    {"modified", 61, 8, 36, true},
};

constexpr CatalogColumnDecl kSysColPars[] = {
    {"id", 56, 4, 4, true},
    {"number", 52, 2, 8, true},
    {"colid", 56, 4, 10, true},
    {"name", 231, 255, -1, true},
    {"xtype", 48, 1, 14, true},
    {"utype", 56, 4, 15, true},
    {"length", 52, 2, 19, true},
    {"prec", 48, 1, 21, true},
    {"scale", 48, 1, 22, true},
    {"collationid", 56, 4, 23, true},
    {"status", 56, 4, 27, true},
    {"maxinrow", 52, 2, 31, true},
    {"xmlns", 56, 4, 33, true},
    {"dflt", 56, 4, 37, true},
    {"chk", 56, 4, 41, true},
    {"idtval", 165, 255, -2, true},
};

constexpr CatalogColumnDecl kSysIdxStats[] = {
    {"id", 56, 4, 4, true},
    {"indid", 56, 4, 8, true},
    {"name", 231, 255, -1, true},
    {"status", 56, 4, 12, true},
    {"intprop", 56, 4, 16, true},
    {"fillfact", 48, 1, 20, true},
    {"type", 48, 1, 21, true},
    {"tinyprop", 48, 1, 22, true},
    {"dataspace", 56, 4, 23, true},
    {"lobds", 56, 4, 27, true},
    {"rowset", 127, 8, 31, true},
};

constexpr CatalogColumnDecl kSysRowSets[] = {
    {"rowsetid", 127, 8, 4, true},
    {"ownertype", 48, 1, 12, true},
    {"idmajor", 56, 4, 13, true},
    {"idminor", 56, 4, 17, true},
    {"numpart", 56, 4, 21, true},
    {"status", 56, 4, 25, true},
    {"fgidfs", 52, 2, 29, true},
    {"rcrows", 127, 8, 31, true},
    {"cmprlevel", 48, 1, 39, true},  // 2008 and later: 0 none, 1 ROW, 2 PAGE
};

constexpr CatalogColumnDecl kSysRowSetcolumns[] = {
    {"rowsetid", 127, 8, 4, true},
    {"rowsetcolid", 56, 4, 12, true},
    {"hobtcolid", 56, 4, 16, true},
    {"status", 56, 4, 20, true},
    {"rcmodified", 127, 8, 24, true},
    {"maxinrowlen", 52, 2, 32, true},
};

constexpr CatalogColumnDecl kSysHobtcolumns[] = {
    {"hobtid", 127, 8, 4, true},
    {"hobtcolumnid", 56, 4, 12, true},
    {"status", 56, 4, 16, true},
    {"ordkey", 52, 2, 20, true},
    {"xtype", 48, 1, 22, true},
    {"length", 52, 2, 23, true},
    {"prec", 48, 1, 25, true},
    {"scale", 48, 1, 26, true},
    {"collationid", 56, 4, 27, true},
    {"offsetleaf", 52, 2, 31, true},
    {"offsetint", 52, 2, 33, true},
    {"bitposleaf", 48, 1, 35, true},
    {"bitposint", 48, 1, 36, true},
    {"nullbitleaf", 52, 2, 37, true},
    {"nullbitint", 52, 2, 39, true},
};

constexpr CatalogColumnDecl kSysAllocUnits[] = {
    {"auid", 127, 8, 4, true},
    {"type", 48, 1, 12, true},
    {"ownerid", 127, 8, 13, true},
    {"status", 56, 4, 21, true},
    {"fgid", 52, 2, 25, true},
    {"pgfirst", 173, 6, 27, true},
    {"pgroot", 173, 6, 33, true},
    {"pgfirstiam", 173, 6, 39, true},
    {"pcused", 127, 8, 45, true},
    {"pcdata", 127, 8, 53, true},
    {"pcreserved", 127, 8, 61, true},
};

constexpr CatalogColumnDecl kSysIsCols[] = {
    {"idmajor", 56, 4, 4, true},
    {"idminor", 56, 4, 8, true},
    {"subid", 56, 4, 12, true},
    {"status", 56, 4, 16, true},
    {"intprop", 56, 4, 20, true},
    {"tinyprop1", 48, 1, 24, true},
    {"tinyprop2", 48, 1, 25, true},
};

constexpr CatalogColumnDecl kSysScalarTypes[] = {
    {"id", 56, 4, 4, true},
    {"schid", 56, 4, 8, true},
    {"name", 231, 255, -1, true},
    {"xtype", 48, 1, 12, true},
    {"length", 52, 2, 13, true},
    {"prec", 48, 1, 15, true},
    {"scale", 48, 1, 16, true},
    {"collationid", 56, 4, 17, true},
    {"status", 56, 4, 21, true},
    {"created", 61, 8, 25, true},
    {"modified", 61, 8, 33, true},
    {"dflt", 56, 4, 41, true},
    {"chk", 56, 4, 45, true},
};

constexpr CatalogColumnDecl kSysXprops[] = {
    {"class", 48, 1, 4, true},
    {"id", 56, 4, 5, true},
    {"subid", 56, 4, 9, true},
    {"name", 231, 255, -1, true},
    {"value", 98, 255, -2, true},
};

constexpr CatalogColumnDecl kSysObjValues[] = {
    {"valclass", 48, 1, 4, true},
    {"objid", 56, 4, 5, true},
    {"subobjid", 56, 4, 9, true},
    {"valnum", 56, 4, 13, true},
    {"value", 98, 255, -1, true},
    {"imageval", 165, 255, -2, true},
};

constexpr CatalogColumnDecl kSysSingleObjRefs[] = {
    {"class", 48, 1, 4, true},
    {"depid", 56, 4, 5, true},
    {"depsubid", 56, 4, 9, true},
    {"indepid", 56, 4, 13, true},
    {"indepsubid", 56, 4, 17, true},
    {"status", 56, 4, 21, true},
};

// Object dependencies (2000): object id depends on object depid (depnumber: its column).
constexpr CatalogColumnDecl kSysDepends[] = {
    {"id", 56, 4, 4, true},
    {"depid", 56, 4, 8, true},
    {"number", 52, 2, 12, true},
    {"depnumber", 52, 2, 14, true},
    {"status", 52, 2, 16, true},
    {"deptype", 48, 1, 18, true},
};

// Many-to-many references (2005 and later); among them, class 0 (not schema-bound)
// and 1 (schema-bound): object depid depends on object indepid.
constexpr CatalogColumnDecl kSysMultiObjRefs[] = {
    {"class", 48, 1, 4, true},
    {"depid", 56, 4, 5, true},
    {"depsubid", 56, 4, 9, true},
    {"indepid", 56, 4, 13, true},
    {"indepsubid", 56, 4, 17, true},
    {"status", 56, 4, 21, true},
};

// References by name (2008 and later): object depid names indepschema.indepname.
constexpr CatalogColumnDecl kSysSoftObjRefs[] = {
    {"depclass", 48, 1, 4, true},
    {"depid", 56, 4, 5, true},
    {"indepclass", 48, 1, 9, true},
    {"indepname", 231, 256, -1, true},
    {"indepschema", 231, 256, -2, true},
    {"indepdb", 231, 256, -3, true},
    {"indepserver", 231, 256, -4, true},
    {"number", 56, 4, 10, true},
    {"status", 56, 4, 14, true},
};

constexpr CatalogColumnDecl kSysOwners[] = {
    {"id", 56, 4, 4, true},
    {"name", 231, 255, -1, true},
    {"type", 175, 1, 8, true},
    {"sid", 165, 255, -2, true},
    {"password", 165, 255, -3, true},
    {"dfltsch", 231, 255, -4, true},
    {"status", 56, 4, 9, true},
    {"created", 61, 8, 13, true},
    {"modified", 61, 8, 21, true},
};

constexpr CatalogColumnDecl kSysClsObjs[] = {
    {"class", 48, 1, 4, true},
    {"id", 56, 4, 5, true},
    {"name", 231, 256, -1, true},
    {"status", 56, 4, 9, true},
    {"type", 175, 2, 13, true},
    {"intprop", 165, 4, 15, true},
    {"created", 61, 8, 19, true},
    {"modified", 61, 8, 27, true},
};

constexpr CatalogColumnDecl kSysRSCols[] = {
    {"rsid", 127, 8, 4, true},
    {"rscolid", 56, 4, 12, true},
    {"hbcolid", 56, 4, 16, true},
    {"rcmodified", 127, 8, 20, true},
    {"ti", 56, 4, 28, true},
    {"cid", 56, 4, 32, true},
    {"ordkey", 52, 2, 36, true},
    {"maxinrowlen", 52, 2, 38, true},
    {"status", 56, 4, 40, true},
    {"offset", 56, 4, 44, true},
    {"nullbit", 56, 4, 48, true},
    {"bitpos", 52, 2, 52, true},
    {"colguid", 165, 16, -1, true},
    {"dbfragid", 56, 4, 54, true},
};

// Values of table parts (2012 and later): among them, per rowset column, the value that
// rows written before a column was added NOT NULL with a default take (valclass 1,
// id the rowset, subid the rowset column, the value a sql_variant).
constexpr CatalogColumnDecl kSysSeObjValues[] = {
    {"valclass", 48, 1, 4, true},
    {"id", 127, 8, 5, true},
    {"subid", 127, 8, 13, true},
    {"valnum", 56, 4, 21, true},
    {"value", 98, 8016, -1, true},
    {"imageval", 165, 255, -2, true},
};

constexpr CatalogTableDecl kTables2000[] = {
    {"SysObjects", 1, kSysObjects},
    {"SysColumns", 3, kSysColumns},
    {"SysIndexes", 2, kSysIndexes},
    {"SysTypes", 4, kSysTypes},
    {"SysProperties", 11, kSysProperties},
    {"SysUsers", 10, kSysUsers},
    {"SysComments", 6, kSysComments},
    {"SysReferences", 14, kSysReferences},
    {"SysDepends", 12, kSysDepends},
};

constexpr CatalogTableDecl kTables2008[] = {
    {"SysSchObjs", 34, kSysSchObjs},
    {"SysColPars", 41, kSysColPars},
    {"SysIdxStats", 54, kSysIdxStats},
    {"SysRowSets", 5, kSysRowSets},
    {"SysRowSetcolumns", 4, kSysRowSetcolumns},
    {"SysHobtcolumns", 13, kSysHobtcolumns},
    {"SysAllocUnits", 7, kSysAllocUnits},
    {"SysIsCols", 55, kSysIsCols},
    {"SysScalarTypes", 50, kSysScalarTypes},
    {"SysXprops", 49, kSysXprops},
    {"SysObjValues", 60, kSysObjValues},
    {"SysSingleObjRefs", 74, kSysSingleObjRefs},
    {"SysOwners", 27, kSysOwners},
    {"SysClsObjs", 64, kSysClsObjs},
    {"SysRSCols", 3, kSysRSCols},
    {"SysSeObjValues", 9, kSysSeObjValues},
    {"SysMultiObjRefs", 75, kSysMultiObjRefs},
    {"SysSoftObjRefs", 98, kSysSoftObjRefs},
};

}  // namespace

std::span<const CatalogTableDecl> catalog2000Tables() { return kTables2000; }

std::span<const CatalogTableDecl> catalog2008Tables() { return kTables2008; }

}  // namespace pendrel
