// The floor the monitor is measured against: a bare Qt Widgets window with one button,
// set up with the same toolkit set-up as the monitor.
#include "monitor_app.h"

#include <QApplication>
#include <QPushButton>

int main() {
    zepral::prepareToolkit();
    QApplication* app = zepral::createToolkitApplication();
    QPushButton button(QStringLiteral("Floor"));
    button.setWindowTitle(QStringLiteral("Floor"));
    button.show();
    return app->exec();
}
