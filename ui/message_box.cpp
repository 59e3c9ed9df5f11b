#include "ui/message_box.h"

#include "ui/app_state.h"

namespace pendrel::ui {
namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

QMessageBox::StandardButton PendrelMessageBox(QWidget* owner, const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::Icon icon) {
    if (Hook()) return Hook()(text, buttons);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, QString::fromLatin1(kApplicationTitle), shown, buttons, owner);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace pendrel::ui
