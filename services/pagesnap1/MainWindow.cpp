#include "services/pagesnap1/MainWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <climits>

#include "services/pagesnap1/HSnapArgs.h"
#include "services/pagesnap1/HSnapFilter.h"
#include "services/pagesnap1/HSnapInterceptor.h"
#include "services/pagesnap1/HSnapScript.h"
#include "services/pagesnap1/HSnapWatchdog.h"
#include "services/pagesnap1/HWebEnginePage.h"

namespace {

constexpr int s_watchdogGraceMs = 2000;

QByteArray readFile(const QString &path, bool *opened = nullptr)
{
    QFile file(path);
    const bool ok = file.open(QIODevice::ReadOnly);
    if (opened)
        *opened = ok;
    return ok ? file.readAll() : QByteArray();
}

// Writes the PNG to a temporary file beside the target and renames it, so
// that a reader polling for the file never sees part of it.
bool savePng(const QImage &image, const QString &path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

} // namespace

MainWindow::MainWindow(const QString &folder, QWidget *parent)
    : QMainWindow(parent), m_folder(folder)
{
    m_config = HSnapConfig::fromJson(readFile(m_folder + QLatin1String("/config.json")));
    connect(&m_captureTimer, &QTimer::timeout, this, &MainWindow::onTimeout);
    m_captureTimer.setSingleShot(true);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        qWarning("The page was not rendered within %d ms.", m_config.deadline);
        finish(HSnapArgs::DeadlinePassed);
    });
    m_deadlineTimer.start(m_config.deadline);
    // The timer needs a free event loop; past a grace the watchdog ends the
    // run even when drawing or the page holds the loop.
    HSnapWatchdog::start(m_config.deadline > INT_MAX - s_watchdogGraceMs
                             ? INT_MAX
                             : m_config.deadline + s_watchdogGraceMs,
                         HSnapArgs::DeadlinePassed);
    progress("Pagesnap1 start.");

    // A private profile keeps no cache or cookies on disk and gives its
    // request rules to this page alone.
    m_profile = new QWebEngineProfile;
    m_page = new HWebEnginePage(m_profile, nullptr);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, &MainWindow::onLoadFinished);
    connect(this, &MainWindow::sig_init, this, &MainWindow::onInit, Qt::QueuedConnection);
    progress("new QWebEngineView.");
}

MainWindow::~MainWindow()
{
    // The view before its page, the page before its profile.
    delete m_view;
    delete m_page;
    delete m_profile;
}

void MainWindow::onInit()
{
    const QString page = QFileInfo(m_htmlFile).absoluteFilePath();
    const HSnapFilter filter(
        page, HSnapOrigins::fromPlatformOption(
                  readFile(m_folder + QLatin1String("/platformOption.json"))));
    m_profile->setUrlRequestInterceptor(new HSnapInterceptor(filter, m_profile));

    resize(m_htmlWidth + 16, m_htmlHeight + 16);
    m_view->setGeometry(0, 0, m_htmlWidth + 16, m_htmlHeight + 16);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // A local path, not a text parsed as an address: "#", "?" and "%" in
    // a file name stay part of the name.
    m_page->load(QUrl::fromLocalFile(page));
}

void MainWindow::onLoadFinished(bool ok)
{
    if (m_loaded || m_finished)
        return;
    m_loaded = true;
    progress("html load finished.");
    if (!ok) {
        qWarning("Failed to load the page.");
        finish(HSnapArgs::LoadFailed);
        return;
    }

    const QString folder = QFileInfo(m_exportFile).absolutePath();
    bool colorOpened = false;
    const QByteArray color = readFile(folder + QLatin1String(HSnapScript::ColorFile), &colorOpened);
    bool imageOpened = false;
    (void)readFile(folder + QLatin1String(HSnapScript::ImageFile), &imageOpened);
    const QString script = HSnapScript::background(
        colorOpened ? std::optional<QByteArray>(color) : std::nullopt, imageOpened, m_pluginX,
        m_pluginY);
    // The capture interval counts from the moment the background is set.
    m_page->runJavaScript(script, [this](const QVariant &) {
        qDebug("JavaScript executed successfully.");
        if (!m_finished)
            m_captureTimer.start(m_config.captureInterval);
    });
}

void MainWindow::onTimeout()
{
    progress("generate image start.");
    m_captureTimer.stop();
    QImage image;
    if (m_htmlWidth > 0 && m_htmlHeight > 0)
        image = QImage(m_htmlWidth, m_htmlHeight, QImage::Format_ARGB32);
    if (!image.isNull()) {
        image.fill(Qt::transparent);
        m_view->render(&image, QPoint(), QRegion(0, 0, m_htmlWidth, m_htmlHeight),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    if (!savePng(image, m_exportFile)) {
        qWarning().noquote() << "The picture could not be saved to" << m_exportFile;
        finish(HSnapArgs::SaveFailed);
        return;
    }
    if (!m_config.testPath.isEmpty())
        (void)savePng(image, m_config.testPath);
    finish(HSnapArgs::Saved);
}

void MainWindow::progress(const char *line) const
{
    if (m_config.testPath.isEmpty())
        return;
    QFile file(m_config.testPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        file.write(QByteArray(line) + '\n');
}

void MainWindow::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_captureTimer.stop();
    m_deadlineTimer.stop();
    m_page->triggerAction(QWebEnginePage::Stop);
    QCoreApplication::exit(status);
}
