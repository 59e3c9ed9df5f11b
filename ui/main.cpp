// pendrel: the desktop program.
#include <QApplication>

#include "ui/pendrel_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pendrel::ui::CPendrelApp app;
    if (!app.InitInstance()) return 0;
    return QApplication::exec();
}
