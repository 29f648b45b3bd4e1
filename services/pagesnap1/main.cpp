// Pagesnap1: renders an HTML chart page into a PNG picture. Arguments: page
// file, plug-in x, plug-in y, width, height, picture file (URL-form-encoded).
// Settings in "config.json" beside the program; exit statuses in HSnapArgs.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include "services/common/HServicePlatform.h"
#include "services/pagesnap1/HSnapArgs.h"
#include "services/pagesnap1/HSnapConfig.h"
#include "services/pagesnap1/HSnapPlatform.h"
#include "services/pagesnap1/MainWindow.h"

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    // Qt wants both attributes set before the application object is built.
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const auto args = HSnapArgs::decode(argc, argv);
    if (!args)
        return HSnapArgs::WrongArgumentCount;
    if (!args->isSizeInRange())
        return HSnapArgs::SizeRefused;
    // This call and confineNetwork work through environment variables, so both must come before
    // QApplication.
    HSnapPlatform::chooseHeadless();
    const QString folder = HServicePlatform::programFolder(argv[0]);
    QFile option(folder + QStringLiteral("/platformOption.json"));
    // An unreadable file gives empty bytes and so no origins: the proxy then has no exempted
    // address. The window reads the same file again for its request filter.
    const QByteArray optionJson = option.open(QIODevice::ReadOnly) ? option.readAll() : QByteArray();
    if (!HSnapPlatform::confineNetwork(HSnapOrigins::fromPlatformOption(optionJson)))
        return HSnapArgs::NetworkNotConfined;

    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(folder);

    // The constructor starts the deadline timer and the watchdog, so the time allowed counts from
    // here.
    MainWindow window(folder);
    window.setHtmlFileName(args->htmlFile);
    window.setPluginX(args->pluginX);
    window.setPluginY(args->pluginY);
    window.setHtmlWidth(args->htmlWidth);
    window.setHtmlHeight(args->htmlHeight);
    window.setExportFileName(args->exportFile);
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    window.setWindowOpacity(0);
    window.show();
    // Connected as queued, so onInit runs only once exec() turns the event loop, after the setters
    // above have filled in its values.
    emit window.sig_init();
    return app.exec();
}
