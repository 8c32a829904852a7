// The floor the monitor is measured against: a bare Qt Widgets window with one button,
// set up with the same toolkit set-up as the monitor. The timeline marks (nothing
// outside the bench build) carry the numbers of the monitor's matching steps.
#include "startup/monitor_app.h"
#include "startup/startup_timeline.h"

#include <QApplication>
#include <QPushButton>

int main() {
    zepral::timelineMainEntered();
    zepral::prepareToolkit();
    zepral::timelineStepDone(zepral::startupStep::toolkit);
    QApplication* app = zepral::createToolkitApplication();
    zepral::timelineStepDone(zepral::startupStep::application);
    QPushButton button(QStringLiteral("Floor"));
    button.setWindowTitle(QStringLiteral("Floor"));
    zepral::timelineWatchFirstPaint(button);
    button.show();
    zepral::timelineStepDone(zepral::startupStep::shown);
    return app->exec();
}
