#include "ui/app_state.h"

namespace pendrel::ui {

bool g_busy = false;
bool g_listFilling = false;
bool g_saving = false;

QString HelpFileMissingText() {
    return QString::fromLatin1(kHelpFileName) + QStringLiteral(" file does not exist. Please, reinstall the software.");
}

}  // namespace pendrel::ui
