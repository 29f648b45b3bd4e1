#pragma once
// The renderer's invisible window: loads the page into a web view of the
// picture's size plus a margin, gives it the sheet's background, waits the
// capture interval, renders the view into a PNG and ends the event loop with
// the program's exit status (HSnapArgs::Exit). The page may only reach what
// HSnapFilter allows, certificate errors end their request, and the whole
// run is bounded by the configured deadline. The PNG appears whole or not
// at all. Lives in the main thread; the web engine runs its own processes.
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include "services/pagesnap1/HSnapConfig.h"

class QWebEngineProfile;
class QWebEngineView;
class HWebEnginePage;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // folder: the program's folder, where "config.json" and
    // "platformOption.json" are read.
    explicit MainWindow(const QString &folder, QWidget *parent = nullptr);
    ~MainWindow() override;

    void setHtmlFileName(const QString &file) { m_htmlFile = file; }
    void setPluginX(int x) { m_pluginX = x; }
    void setPluginY(int y) { m_pluginY = y; }
    void setHtmlWidth(int width) { m_htmlWidth = width; }
    void setHtmlHeight(int height) { m_htmlHeight = height; }
    void setExportFileName(const QString &file) { m_exportFile = file; }

signals:
    void sig_init();

public slots:
    void onInit();
    void onLoadFinished(bool ok);
    void onTimeout();

private:
    void progress(const char *line) const;
    void finish(int status);

    QWebEngineProfile *m_profile = nullptr; // owned; outlives the page
    HWebEnginePage *m_page = nullptr;       // owned; outlives the view
    QWebEngineView *m_view = nullptr;       // child of the window
    QString m_folder;
    QString m_htmlFile;
    int m_pluginX = 0;
    int m_pluginY = 0;
    int m_htmlWidth = 0;
    int m_htmlHeight = 0;
    QString m_exportFile;
    HSnapConfig m_config;
    QTimer m_captureTimer;
    QTimer m_deadlineTimer;
    bool m_loaded = false;   // the first end of loading was handled
    bool m_finished = false; // the exit status was given
};
