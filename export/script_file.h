#pragma once
// Appending statements to a UTF-16LE script file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pendrel {

class CVantorSQLParser;

// Result of AppendScript when the script cannot take the text: the file cannot be
// opened (a read-only or vanished folder) or written (a full disk or quota, an I/O
// error). Every later statement would fail the same way, so the run is asked to stop.
inline constexpr std::int64_t kOutputFailed = -1;
// The same value under the name the full-disk paths of the writers use.
inline constexpr std::int64_t kDiskFull = kOutputFailed;

// Appends the text as UTF-16LE, written at once. A new (empty) file first gets FF FE 20 00
// when markNewFile is set. Returns the file's length afterwards, or kOutputFailed
// after recording the failure (path and reason) as the session's last file error and
// among its output errors, and asking the owner to stop (UM_ABORTPROCESS). A failed
// write is undone, so the file never ends in part of the text: a caller that passes a
// whole statement group gets all of it or none.
std::int64_t AppendScript(CVantorSQLParser& session, std::u16string_view text, const std::filesystem::path& path,
                          bool markNewFile = true);

// Appends one whole statement group holding `rows` rows to a data script, gathered
// with the groups before it and written in large pieces; a new file is marked as by
// AppendScript. Returns the length the file has once the group is written, or
// kOutputFailed as AppendScript does. The rows count as written (in the session's
// ScriptFiles().RowsWritten()) once the write that holds them succeeded; a failed
// write keeps the whole groups it got into the file and cuts off the rest.
std::int64_t AppendStatementGroup(CVantorSQLParser& session, std::u16string_view text,
                                  const std::filesystem::path& path, std::uint64_t rows);
// The same for a group given in parts, written one after the other. `companions` are
// the files the group loads (bulk files): should the group not reach the script, they
// are removed, whichever later call or the writing thread finds that out.
std::int64_t AppendStatementGroup(CVantorSQLParser& session, std::span<const std::u16string_view> parts,
                                  const std::filesystem::path& path, std::uint64_t rows,
                                  std::span<const std::filesystem::path> companions = {});

// The same for groups of one row each, one after the other in text from offset `from`
// (ends[g]: where group g ends), up to and including the first after which the file is longer than
// `until` bytes; `taken` receives how many were taken. `companions` go with the first group.
std::int64_t AppendStatementGroups(CVantorSQLParser& session, std::u16string_view text, std::size_t from,
                                   std::span<const std::size_t> ends, const std::filesystem::path& path,
                                   std::int64_t until, std::size_t& taken,
                                   std::span<const std::filesystem::path> companions = {});

// Writes out the groups still gathered; false (recorded as by AppendScript) when that fails.
bool FlushStatementGroups(CVantorSQLParser& session);

// Records a failed open, write or close of an output file: "what path: reason" becomes
// the session's last file error and is added to its output errors; the text is returned.
std::string RecordOutputError(CVantorSQLParser& session, std::string_view what, const std::filesystem::path& path,
                              int error);

}  // namespace pendrel
