#pragma once
// Every message the program shows goes through PendrelMessageBox: a modal box
// with a fixed text and OK, or Yes and No for a question.

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace pendrel::ui {

// Shows the text; returns the button pressed (QMessageBox::Ok, Yes or No).
// Texts keep their CR LF line ends; the box shows them as line breaks.
QMessageBox::StandardButton PendrelMessageBox(QWidget* owner, const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              QMessageBox::Icon icon = QMessageBox::Warning);

// Replaces the box: the hook gets the text and the buttons and returns the answer.
// An empty hook restores the box. Used by the tests to see and answer messages.
using MessageBoxHook = std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace pendrel::ui
