// The chart page renderer: a picture of a red block page by starting the
// program, as the engine library does (its wait for the picture is about 4
// s) with its default capture interval, against the floor: a web view that
// is already running in this process loads the page and is rendered as
// soon as a frame shows the page, and the picture is saved.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int s_width = 300;
constexpr int s_height = 200;

// A folder with the page, and an installation folder with a link to the
// program and its settings.
struct BenchFolder {
    QTemporaryDir dir;
    QString page;
    QString picture;
    QString program;

    BenchFolder()
    {
        page = dir.path() + "/p.html";
        picture = dir.path() + "/p.png";
        program = dir.path() + "/install/Pagesnap1";
        QDir(dir.path()).mkpath("install");
        QFile::link(NORVALE_BENCH_PAGESNAP1, program);
        QFile html(page);
        html.open(QIODevice::WriteOnly);
        html.write("<html><body style='margin:0;background:#fff'><div style='position:absolute;"
                   "left:0;top:0;width:100px;height:50px;background:#f00'></div></body></html>");
    }
};

bool redBlockIn(const QImage &image)
{
    return image.size() == QSize(s_width, s_height) && QColor(image.pixel(50, 25)) == Qt::red;
}

bool redBlockAt(const QString &picture)
{
    return redBlockIn(QImage(picture));
}

// Timed from the start of the program to the moment its picture exists, as
// the engine library sees it; the program's own end is not counted.
void BM_PagesnapProcess(benchmark::State &state)
{
    BenchFolder folder;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(folder.program, { folder.page, "0", "0", QString::number(s_width),
                                        QString::number(s_height), folder.picture });
        double seconds = -1;
        while (process.state() != QProcess::NotRunning || seconds < 0) {
            if (seconds < 0 && QFileInfo::exists(folder.picture))
                seconds = double(clock.nsecsElapsed()) / 1e9;
            if (process.state() == QProcess::NotRunning || clock.elapsed() > 60000)
                break;
            process.waitForFinished(2);
        }
        process.waitForFinished(60000);
        if (seconds < 0 || process.exitCode() != 0 || !redBlockAt(folder.picture)) {
            state.SkipWithError("the renderer did not save the picture of the page");
            break;
        }
        state.SetIterationTime(seconds);
        QFile::remove(folder.picture);
    }
}
BENCHMARK(BM_PagesnapProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_PagesnapWarmView(benchmark::State &state)
{
    BenchFolder folder;
    QWebEngineProfile profile;
    auto page = std::make_unique<QWebEnginePage>(&profile);
    auto view = std::make_unique<QWebEngineView>();
    view->setPage(page.get());
    view->resize(s_width + 16, s_height + 16);
    view->setWindowOpacity(0);
    view->show();
    const auto load = [&](const QUrl &url) {
        QEventLoop loop;
        bool ok = false;
        const auto done = QObject::connect(page.get(), &QWebEnginePage::loadFinished,
                                           [&](bool result) { ok = result; loop.quit(); });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        page->load(url);
        loop.exec();
        QObject::disconnect(done);
        return ok;
    };
    const QUrl pageUrl = QUrl::fromLocalFile(folder.page);
    if (!load(pageUrl)) { // the engine's start is not part of the floor
        state.SkipWithError("the page did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        (void)load(QUrl("about:blank"));
        state.ResumeTiming();
        if (!load(pageUrl)) {
            state.SkipWithError("the page did not load");
            break;
        }
        // The first frame that shows the page.
        QImage image(s_width, s_height, QImage::Format_ARGB32);
        for (int frame = 0; frame < 1000; ++frame) {
            image.fill(Qt::transparent);
            view->render(&image, QPoint(), QRegion(0, 0, s_width, s_height),
                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
            if (redBlockIn(image))
                break;
            QEventLoop wait;
            QTimer::singleShot(5, &wait, &QEventLoop::quit);
            wait.exec();
        }
        QSaveFile file(folder.picture);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
            state.SkipWithError("the picture was not saved");
            break;
        }
        state.PauseTiming();
        const bool drawn = redBlockAt(folder.picture);
        QFile::remove(folder.picture);
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the picture is not the page");
            break;
        }
    }
    view.reset();
    page.reset();
}
BENCHMARK(BM_PagesnapWarmView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The web engine needs shared OpenGL contexts before the shared benchmark
// main creates the application, and the software Qt Quick back end on the
// offscreen platform.
const bool s_webEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    return true;
}();

} // namespace
