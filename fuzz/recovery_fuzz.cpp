// Fuzz target: a whole recovery of a fuzzed data file and the save of everything it
// found as batch files, as pendrel-cli export runs them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/utf.h"
#include "engine/object_tree.h"
#include "engine/recovery_session.h"
#include "export/save_run.h"
#include "fuzz/fuzz_workspace.h"
#include "fuzz/target_inputs.h"

namespace {

using namespace pendrel;
using namespace pendrel::fuzz;

void RecoverAndSave(std::span<const std::uint8_t> file, std::uint8_t options) {
    FuzzWorkspace& workspace = FuzzWorkspace::Get();
    CVantorSQLParser session;
    session.version = VersionOf(static_cast<std::uint8_t>(options >> recovery_input::kVersionShift));
    session.scanMode = (options & recovery_input::kAdvancedScan) != 0 ? ScanMode::Advanced : ScanMode::Standard;
    session.considerAllPagesCorrupted = (options & recovery_input::kStrictPageIds) == 0;
    session.owner = &workspace;
    if (!session.Parse(workspace.WriteFile("source.mdf", file))) return;
    if (session.Results().objects.empty()) return;

    const ObjectTree tree = BuildObjectTree(session.Results(), FromUtf8(session.SourcePath().string()));
    const std::vector<SaveItem> items = AllSaveItems(tree);
    session.ShowCatalogTable(session.IsSql2000() ? u"dbo.systypes" : u"sys.sysscalartypes", nullptr, nullptr, false);

    SaveTarget target;
    target.savingFolder = workspace.Root() / "out";
    std::filesystem::create_directories(target.savingFolder);
    const SaveReport report = RunSave(session, target, items);
    PENDREL_FUZZ_CHECK(report.objects.size() <= items.size());
    PENDREL_FUZZ_CHECK(!report.stopped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> file(data, size);
    std::uint8_t options = 0;
    if (size % kPageSize == 1) {
        options = file.back();
        file = file.first(size - 1);
    }
    RecoverAndSave(file, options);
    FuzzWorkspace::Get().Clear();
    return 0;
}
