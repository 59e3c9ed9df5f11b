// Fuzz target: the large-value reader following a fuzzed pointer or in-row root
// through fuzzed text pages. Whatever it writes must be a scratch file of the
// session's scratch folder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/recovery_session.h"
#include "export/file_manager.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_workspace.h"
#include "fuzz/target_inputs.h"
#include "tables/large_value_reader.h"
#include "tables/large_value_root.h"

namespace {

using namespace pendrel;
using namespace pendrel::fuzz;

void CheckScratchFile(CVantorSQLParser& session, const std::filesystem::path& file) {
    if (file.empty()) return;
    PENDREL_FUZZ_CHECK(file.parent_path() == session.Files().ScratchFolder());
    PENDREL_FUZZ_CHECK(std::filesystem::is_regular_file(file));
}

void Read(CVantorSQLParser& session, std::uint8_t entry, std::span<const std::uint8_t> pointer) {
    switch (entry) {
        case large_value_input::kReadLargeValue: {
            const LargeValue value = ReadLargeValue(session, pointer);
            PENDREL_FUZZ_CHECK(value.bytes.empty() || value.file.empty());
            CheckScratchFile(session, value.file);
            break;
        }
        case large_value_input::kLargeValueToFile: {
            const std::filesystem::path file = LargeValueToFile(session, pointer);
            CheckScratchFile(session, file);
            break;
        }
        default: CheckScratchFile(session, InRowRootToFile(session, pointer)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in({data, size});
    const std::uint8_t options = in.U8();
    const auto pointer = in.Take(in.U8());
    const std::vector<FuzzPage> pages = ReadPages(in);

    FuzzWorkspace& workspace = FuzzWorkspace::Get();
    {
        CVantorSQLParser session;
        session.version = (options & large_value_input::kSql2000) != 0 ? SqlVersion::Sql2000 : SqlVersion::Sql2008;
        session.exporting = (options & large_value_input::kExporting) != 0;
        session.owner = &workspace;
        const Bytes file = FileOfPages(pages);
        if (session.SourceFile().Open(workspace.WriteFile("source.mdf", file), CFile64::OpenMode::SourceReadOnly)) {
            Read(session, options & large_value_input::kEntryMask, pointer);
        }
    }
    workspace.Clear();
    return 0;
}
