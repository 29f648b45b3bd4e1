/*
 * Creates the Qt application, shows the window and runs its loop.
 */
#include <QApplication>

#include "designbench/MainWindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
