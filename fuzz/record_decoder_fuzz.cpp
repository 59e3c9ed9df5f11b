// Fuzz target: the record decoder on the records of a fuzzed page, with the layout
// of a catalog table or with a user-table layout read from a fuzzed column layout
// file; each value is then converted as the record list shows it. The other pages
// of the input make up the source file, where complex values are fetched from.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/data_conversion.h"
#include "engine/catalog_schema.h"
#include "engine/catalog_sets.h"
#include "engine/recovery_session.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_workspace.h"
#include "fuzz/target_inputs.h"
#include "tables/record_decoder.h"

namespace {

using namespace pendrel;
using namespace pendrel::fuzz;

CSysTableReader LayoutOf(std::uint8_t options, std::uint8_t slot, std::span<const std::uint8_t> layoutFile) {
    const std::uint8_t kind = options & decoder_input::kLayoutMask;
    if (kind == decoder_input::kCatalog2000 || kind == decoder_input::kCatalog2008) {
        const auto tables = kind == decoder_input::kCatalog2000 ? catalog2000Tables() : catalog2008Tables();
        return MakeCatalogReader(tables[slot % tables.size()]);
    }
    CSysTableReader layout;
    layout.LoadColumnLayout(FuzzWorkspace::Get().WriteFile("layout", layoutFile));
    return layout;
}

void DecodePage(CVantorSQLParser& session, PageView page, const CSysTableReader& layout) {
    const std::vector<ColumnPlan> plan = PlanColumns(layout, session.IsSql2000());
    PENDREL_FUZZ_CHECK(plan.size() == layout.Columns().size());
    const PageHeader header = PageHeader::read(page);
    // One row serves every slot, as in the page fetch: no value may keep anything of the
    // record decoded before, so the row equals a fresh decode of the same record (the
    // paths of fetched values aside, as every fetch writes a new scratch file).
    ROWS row;
    // Every slot the page fetch visits: any slot count below 8190.
    for (std::size_t slot = 0; slot < header.slotCount && slot < 8190; ++slot) {
        const std::uint16_t r = slotOffset(page, slot);
        if (!slotOffsetUsable(r)) continue;
        // The first record goes through the entry that plans the layout itself.
        if (slot == 0) {
            DecodeRecord(session, r, page, layout, row);
        } else {
            DecodeRecord(session, r, page, plan, row, nullptr, layout.Compression());
        }
        PENDREL_FUZZ_CHECK(row.empty() || row.size() == layout.Columns().size());
        ROWS fresh;
        DecodeRecord(session, r, page, plan, fresh, nullptr, layout.Compression());
        PENDREL_FUZZ_CHECK(fresh.size() == row.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            PENDREL_FUZZ_CHECK(row[i].inFile != 0 ? fresh[i].inFile == row[i].inFile : fresh[i] == row[i]);
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            const ColumnDef& column = layout.Columns()[i];
            CDataConversion::ConvertToText(row[i], column.typeId, column.scale, true);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in({data, size});
    const std::uint8_t options = in.U8();
    const std::uint8_t slot = in.U8();
    const auto layoutFile = in.Take(in.U32());
    const std::vector<FuzzPage> pages = ReadPages(in);
    if (pages.empty()) return 0;

    FuzzWorkspace& workspace = FuzzWorkspace::Get();
    {
        const CSysTableReader layout = LayoutOf(options, slot, layoutFile);
        CVantorSQLParser session;
        session.version = VersionOf(static_cast<std::uint8_t>(options >> decoder_input::kVersionShift));
        session.exporting = (options & decoder_input::kExporting) != 0;
        session.owner = &workspace;
        const Bytes file = FileOfPages(pages);
        if (session.SourceFile().Open(workspace.WriteFile("source.mdf", file), CFile64::OpenMode::SourceReadOnly)) {
            DecodePage(session, pages.front().bytes, layout);
        }
    }
    workspace.Clear();
    return 0;
}
