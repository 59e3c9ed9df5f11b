#pragma once
// The completion report of a save run, as the "Process Completed" dialog and the
// command line show it.

#include <string>

#include "export/save_run.h"

namespace pendrel {

// Lines end in CR LF. Lists the rows written per table, the objects not saved, the
// error log lines of the run, and the scripts in the order to run them.
std::u16string CompletionReportText(const SaveReport& report);

}  // namespace pendrel
