// Runner of the views' QML test cases (tests/qml/tst_*.qml): the program's QML types and context
// properties, the offscreen platform, settings and the history database in a private folder, the
// locale named by VNT_TEST_LOCALE when it is set, and a failed run for any warning of the QML
// engine. The context property testClipUrl names an empty clip for the main window to list.
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

#include <atomic>
#include <cstdio>

#include "StandInApplication.h"
#include "history/VNTDatabase.h"
#include "startup/ProgramStartup.h"

// Qt 5.15's offscreen platform plugin never deletes the screen it creates, and the software
// scene graph keeps its image textures until after the leak check at exit. The suppressions
// name frames deep in those stacks, which only the slow unwinder records: eight frames reach
// them, twelve are kept (the slow unwinder's time grows with the depth: thirty took 40% longer).
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=12";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QQuickImage::updatePaintNode\n"
           "leak:QQuickTextureFactory::textureFactoryForImage\n";
}

namespace {

// QML warnings of every engine the runner makes (one per test file).
std::atomic<int> warningCount{0};

} // namespace

class ViewsTestSetup : public QObject {
    Q_OBJECT
public:
    ViewsTestSetup()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen platform has no OpenGL.
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        // The views' settings (the report dialog's fields) stay out of the user's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    }

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(program::organizationName));
        QCoreApplication::setOrganizationDomain(QString::fromLatin1(program::organizationDomain));
        QCoreApplication::setApplicationName(QStringLiteral("vantrelapp_qml_tests"));
        if (qEnvironmentVariableIsSet("VNT_TEST_LOCALE"))
            QLocale::setDefault(QLocale(QString::fromLocal8Bit(qgetenv("VNT_TEST_LOCALE"))));
        program::registerTypes();
        VNTDatabase::setOfflineStoragePath(home.filePath(QStringLiteral("data")));
        QFile clip(home.filePath(QStringLiteral("clip.mxf")));
        clip.open(QIODevice::WriteOnly);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QObject::connect(engine, &QQmlEngine::warnings, engine,
                         [](const QList<QQmlError>& warnings) { warningCount += warnings.size(); });
        program::publishContextProperties(*engine->rootContext(), &application);
        engine->rootContext()->setContextProperty(QStringLiteral("testClipUrl"),
                                                  QUrl::fromLocalFile(home.filePath(QStringLiteral("clip.mxf"))));
    }

private:
    QTemporaryDir home;
    StandInApplication application;
};

int main(int argc, char** argv)
{
    ViewsTestSetup setup;
    const int failures = quick_test_main_with_setup(argc, argv, "vantrelapp_views", QUICK_TEST_SOURCE_DIR, &setup);
    if (failures != 0)
        return failures;
    if (warningCount > 0) {
        std::fprintf(stderr, "FAIL: %d warning(s) during the QML test cases\n", warningCount.load());
        return 1;
    }
    return 0;
}

#include "qml_views_main.moc"
