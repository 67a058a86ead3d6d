// Entry point of VantrelApp.
#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QtDebug>

#include <exception>
#include <memory>

#include "history/VNTDatabase.h"
#include "startup/CheckAndQuit.h"
#include "startup/ProgramStartup.h"
#include "startup/SingleAppInstance.h"
#include "startup/VNTApplication.h"

int main(int argc, char** argv)
{
    try {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        program::watchForMissingDisplay();
        VNTApplication application(argc, argv);
        program::endDisplayWatch();
        program::ignoreRefusedFocus();
        QCoreApplication::setOrganizationName(QString::fromLatin1(program::organizationName));
        QCoreApplication::setOrganizationDomain(QString::fromLatin1(program::organizationDomain));
        QCoreApplication::setApplicationName(QString::fromLatin1(program::applicationName));

        // A later start hands its command line to the running instance and ends here: with 0, or
        // with 1 where it was to check the files and quit.
        const auto instance = std::make_unique<SingleAppInstance>();
        instance->focusWindowOnAdditionalInstanceStarted(application);
        QObject::connect(instance.get(), &SingleAppInstance::additionalInstanceStarted, &application,
                         &VNTApplication::handleArguments, Qt::DirectConnection);

        int result = -1;
        {
            program::chooseSceneGraphBackend();
            QQmlApplicationEngine engine;
            program::registerTypes();
            program::publishContextProperties(*engine.rootContext(), &application);
            VNTDatabase::setOfflineStoragePath(engine.offlineStoragePath());
            // Ends with -1 when the main window does not load or cannot be shown: a loop without it could not be ended.
            if (!program::loadMainWindow(engine, QUrl(QString::fromLatin1(program::mainWindowUrl))) ||
                !program::watchMainWindow(engine))
                return -1;
            std::unique_ptr<program::CheckAndQuit> unattended;
            if (program::checkAndQuitRequested())
                unattended = std::make_unique<program::CheckAndQuit>(*qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()));
            result = QApplication::exec();
        }
        return result;
    } catch (const std::exception& e) {
        qDebug() << e.what();
        return -1;
    }
}
