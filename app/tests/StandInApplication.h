// What the main window needs of the application object, for tests that load the window.
#pragma once

#include <QObject>
#include <QUrl>

class StandInApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool splashVisible MEMBER splashVisible)
    Q_PROPERTY(QObject* applicationWindow MEMBER applicationWindow)
public:
    bool splashVisible = true;
    QObject* applicationWindow = nullptr;
signals:
    void openFile(const QUrl& url);
};
