// Fuzz target: the column layout file loader. A loaded layout saved again must
// load back to the same layout, and both lookups must plan it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/sys_table_reader.h"
#include "fuzz/fuzz_workspace.h"
#include "tables/record_decoder_plan.h"

using namespace pendrel;
using namespace pendrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorkspace& workspace = FuzzWorkspace::Get();
    CSysTableReader loaded;
    PENDREL_FUZZ_CHECK(loaded.LoadColumnLayout(workspace.WriteFile("layout", {data, size})));

    std::string error;
    const std::filesystem::path again = workspace.Root() / "again";
    PENDREL_FUZZ_CHECK(loaded.SaveColumnLayout(again, error));
    CSysTableReader reloaded;
    PENDREL_FUZZ_CHECK(reloaded.LoadColumnLayout(again));
    PENDREL_FUZZ_CHECK(reloaded.Columns() == loaded.Columns());
    PENDREL_FUZZ_CHECK(reloaded.PositionMap() == loaded.PositionMap());
    PENDREL_FUZZ_CHECK(reloaded.PhysicalColumns() == loaded.PhysicalColumns());
    PENDREL_FUZZ_CHECK(reloaded.IdentityPairs() == loaded.IdentityPairs());
    PENDREL_FUZZ_CHECK(reloaded.AllocationUnitId() == loaded.AllocationUnitId());

    for (const bool sql2000 : {true, false}) {
        PENDREL_FUZZ_CHECK(PlanColumns(loaded, sql2000).size() == loaded.Columns().size());
    }
    workspace.Clear();
    return 0;
}
