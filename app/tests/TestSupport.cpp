// Helpers of the program's tests and the child-process probes.
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ProgramStartup.h"
#include "SingleAppInstance.h"
#include "VNTApplication.h"

namespace testsupport {

namespace {

void printLine(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

int probeInstance(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    SingleAppInstance instance(QString::fromLocal8Bit(argv[2]), nullptr);
    QObject::connect(&instance, &SingleAppInstance::additionalInstanceStarted,
                     [](const QString& directory, const QStringList& arguments) {
                         const QJsonObject request{{"dir", directory},
                                                   {"args", QJsonArray::fromStringList(arguments)}};
                         printLine(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
                     });
    printLine(QStringLiteral("FIRST"));
    return application.exec();
}

// The start-up of main without the single instance: the window must receive the command line's
// files and the desktop's open requests in arrival order, and only once the event loop runs.
int probeApplication(int argc, char** argv)
{
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    VNTApplication application(count, arguments.data());
    printLine(QStringLiteral("SPLASH %1").arg(application.isSplashVisible()));

    QFileOpenEvent early(QUrl::fromLocalFile(QStringLiteral("/desktop/early.mxf")));
    QCoreApplication::sendEvent(&application, &early);

    QQmlApplicationEngine engine;
    program::registerTypes();
    program::publishContextProperties(*engine.rootContext(), &application);
    const bool loaded = program::loadMainWindow(engine, QUrl(QString::fromLatin1(program::mainWindowUrl)));
    printLine(QStringLiteral("LOADED %1").arg(loaded));
    printLine(QStringLiteral("WINDOW %1").arg(application.property("applicationWindow").value<QObject*>() != nullptr));
    printLine(QStringLiteral("SPLASH %1").arg(application.isSplashVisible()));

    const int queued = count; // the command-line files (count less the program path) and the early request
    int received = 0;
    QObject::connect(&application, &VNTApplication::openFile, [&](const QUrl& url) {
        printLine(QStringLiteral("OPEN ") + url.toString());
        if (++received == queued) {
            QFileOpenEvent late(QUrl::fromLocalFile(QStringLiteral("/desktop/late.mxf")));
            QCoreApplication::sendEvent(&application, &late);
        } else if (received > queued) {
            QCoreApplication::quit();
        }
    });
    QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(2); });
    printLine(QStringLiteral("EXEC"));
    return application.exec();
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::unique_ptr<QAbstractItemModelTester> checkContract(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

std::optional<int> runProbe(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    const QByteArray probe(argv[1]);
    if (probe == "--probe-instance" && argc >= 3)
        return probeInstance(argc, argv);
    if (probe == "--probe-application")
        return probeApplication(argc, argv);
    return std::nullopt;
}

std::unique_ptr<QProcess> startProbe(const QStringList& arguments, const QString& workingDirectory)
{
    auto probe = std::make_unique<QProcess>();
    probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!workingDirectory.isEmpty())
        probe->setWorkingDirectory(workingDirectory);
    probe->start(QCoreApplication::applicationFilePath(), arguments);
    probe->waitForStarted(10000);
    return probe;
}

QString readProbeLine(QProcess& probe, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!probe.canReadLine()) {
        if (deadline.hasExpired() || probe.state() == QProcess::NotRunning)
            break;
        probe.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    if (!probe.canReadLine())
        return {};
    return QString::fromUtf8(probe.readLine()).trimmed();
}

bool waitForEnd(QProcess& probe, int timeoutMs)
{
    if (probe.state() != QProcess::NotRunning)
        probe.waitForFinished(timeoutMs);
    return probe.state() == QProcess::NotRunning;
}

} // namespace testsupport
