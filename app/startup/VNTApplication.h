// The program's application object: splash screen, user-interface translation, and the file
// requests (command line, later starts, desktop open events) held until the main window exists.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "startup/SplashScreen.h"

class VNTApplication : public QApplication {
    Q_OBJECT
    Q_PROPERTY(bool splashVisible READ isSplashVisible WRITE setSplashVisible NOTIFY splashVisibleChanged)
    Q_PROPERTY(QObject* applicationWindow MEMBER applicationWindow)
public:
    VNTApplication(int& argc, char** argv);

    [[nodiscard]] bool isSplashVisible() const;
    // true centres the splash screen on the main window (when that is a Quick window) and shows it.
    void setSplashVisible(bool visible);

    [[nodiscard]] static QFont getFont(const char* family, int pointSize, float scale);

signals:
    // Once per file to open; never before the first event-loop turn, so the main window exists.
    void openFile(const QUrl& url);
    void splashVisibleChanged();

public slots:
    void onStartedUp();
    // Skips the program path; relative paths are resolved against currentDirectory.
    void handleArguments(const QString& currentDirectory, const QStringList& args);

protected:
    bool event(QEvent* event) override;

private:
    // Paths as bytes, relative ones resolved against currentDirectory.
    void openPaths(const QByteArray& currentDirectory, const QList<QByteArray>& paths);
    void requestOpen(const QUrl& url);
    void drawSplashText(QPixmap& pixmap);

    QTimer startupTimer;
    QList<QUrl> pendingUrls;
    SplashScreen splashScreen;
    QTranslator translator;
    QObject* applicationWindow = nullptr;
    bool startedUp = false;
};
