// Helpers of the program's tests and the child-process probes.
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <util/assertion.h>
#include <util/path.h>

#include "check/MXFFileLoader.h"
#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"
#include "startup/CheckAndQuit.h"
#include "startup/ProgramStartup.h"
#include "startup/SingleAppInstance.h"
#include "startup/VNTApplication.h"

namespace testsupport {

namespace {

void settle(int milliseconds);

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

// The probe's own arguments as a program's command line: its path, the arguments after the probe's
// name, and the closing null.
std::vector<char*> commandLineOfProbe(int argc, char** argv)
{
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return arguments;
}

// The start-up of main without the single instance: the window must receive the command line's
// files and the desktop's open requests in arrival order, and only once the event loop runs.
int probeApplication(int argc, char** argv)
{
    std::vector<char*> arguments = commandLineOfProbe(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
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
    QTimer::singleShot(kHangGuardMs, &application, [] { QCoreApplication::exit(2); });
    printLine(QStringLiteral("EXEC"));
    return application.exec();
}

// The texts of the window's Text items below item that show an escaped byte (\xHH, or ＼xHH as the
// Japanese interface shows it), as drawn.
void collectEscapedTexts(QQuickItem* item, QStringList& texts)
{
    static const QRegularExpression escaped(QStringLiteral("[\\\\\\x{FF3C}]x[0-9A-F]{2}"));
    if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString().contains(escaped))
        texts.append(item->property("text").toString());
    for (QQuickItem* child : item->childItems())
        collectEscapedTexts(child, texts);
}

// The start-up of main without the single instance, with ARGS as the command line: waits until the
// check list holds a row for each argument (kHangGuardMs at most) and prints "LISTED <rows>", a
// "ROW <name> IN <folder>" line for each row, and a "SHOWN <text>" line for each text of the window
// that shows an escaped byte.
int probeListing(int argc, char** argv)
{
    std::vector<char*> arguments = commandLineOfProbe(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    VNTApplication application(count, arguments.data());
    QCoreApplication::setOrganizationName(QString::fromLatin1(program::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(program::applicationName));
    QQmlApplicationEngine engine;
    program::registerTypes();
    program::publishContextProperties(*engine.rootContext(), &application);
    VNTDatabase::setOfflineStoragePath(engine.offlineStoragePath());
    if (!program::loadMainWindow(engine, QUrl(QString::fromLatin1(program::mainWindowUrl))))
        return 1;
    QObject* window = engine.rootObjects().constFirst();
    const auto rows = [window] {
        QQmlExpression expression(qmlContext(window), window, QStringLiteral("vntListModel.count"));
        return expression.evaluate().toInt();
    };
    const int named = count - 1;
    QDeadlineTimer deadline(kHangGuardMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (rows() < named && !deadline.hasExpired())
            return;
        // A little longer, so that a row listed twice would show.
        poll.stop();
        settle(100);
        printLine(QStringLiteral("LISTED %1").arg(rows()));
        QQmlExpression expression(qmlContext(window), window, QStringLiteral("vntListModel"));
        if (const auto* model = qobject_cast<CheckListModel*>(expression.evaluate().value<QObject*>())) {
            for (int row = 0; row < model->getCount(); ++row)
                printLine(QStringLiteral("ROW %1 IN %2").arg(model->get(row)->getFileName(), model->get(row)->getReelName()));
        }
        QStringList shown;
        if (auto* quickWindow = qobject_cast<QQuickWindow*>(window))
            collectEscapedTexts(quickWindow->contentItem(), shown);
        for (const QString& text : qAsConst(shown))
            printLine(QStringLiteral("SHOWN ") + text);
        QCoreApplication::quit();
    });
    poll.start(10);
    return application.exec();
}

// The unattended start of main without the single instance, with ARGS as its command line and each
// walk of the file loader ended before its request returns (as where a walk ends before the next
// request comes in); the start prints its own lines and its exit code is the probe's.
int probeUnattended(int argc, char** argv)
{
    std::vector<char*> arguments = commandLineOfProbe(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    VNTApplication application(count, arguments.data());
    QCoreApplication::setOrganizationName(QString::fromLatin1(program::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(program::applicationName));
    MXFFileLoader::setWaitForEachWalk(true);
    QQmlApplicationEngine engine;
    program::registerTypes();
    program::publishContextProperties(*engine.rootContext(), &application);
    VNTDatabase::setOfflineStoragePath(engine.offlineStoragePath());
    if (!program::loadMainWindow(engine, QUrl(QString::fromLatin1(program::mainWindowUrl))) ||
        !program::watchMainWindow(engine))
        return -1;
    program::CheckAndQuit unattended(*qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()));
    QTimer::singleShot(kHangGuardMs, &application, [] { QCoreApplication::exit(2); });
    return application.exec();
}

// Every message of warning level or worse, as one "WARNING" line each, from any thread.
void printWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    static std::mutex lock;
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const std::lock_guard<std::mutex> guard(lock);
    printLine(QStringLiteral("WARNING ") + QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

// The drawing side of main's start-up: the backend chosen, the main window loaded and watched,
// two frames drawn, then the window closed by the user.
int probeMainWindow(int argc, char** argv)
{
    qInstallMessageHandler(printWarnings);
    int count = 1;
    char* programOnly[] = {argv[0], nullptr};
    VNTApplication application(count, programOnly);
    if (argc > 2 && QByteArray(argv[2]) == "--opengl")
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::OpenGL);
    else
        program::chooseSceneGraphBackend();
    QQmlApplicationEngine engine;
    program::registerTypes();
    program::publishContextProperties(*engine.rootContext(), &application);
    if (!program::loadMainWindow(engine, QUrl(QString::fromLatin1(program::mainWindowUrl))) ||
        !program::watchMainWindow(engine))
        return -1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    printLine(QStringLiteral("BACKEND ") + QQuickWindow::sceneGraphBackend());
    printLine(QStringLiteral("SHOWN %1").arg(window->isVisible()));

    int frames = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&frames, window] {
            printLine(QStringLiteral("FRAME"));
            if (++frames == 1)
                window->update();
            else if (frames == 2)
                window->close();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(kHangGuardMs, &application, [] { QCoreApplication::exit(2); });
    return application.exec();
}

void settle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// For a file whose root is a Controls style (FooStyle), a Foo that uses it; otherwise empty.
QString styleHost(const QUrl& url)
{
    QFile file(url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const auto root = QRegularExpression(QStringLiteral("^([A-Z]\\w*)Style\\s*\\{"), QRegularExpression::MultilineOption)
                          .match(text);
    if (!root.hasMatch())
        return {};
    return QStringLiteral("import QtQuick.Controls 1.3\nimport \".\"\n%1 { style: %2 {} }\n")
        .arg(root.captured(1), QFileInfo(file.fileName()).baseName());
}

// The main window as the program loads it, then every other QML file under the root, each made
// inside the window's context (so it finds the window's ids) and placed in its content.
int probeQmlLoad(int argc, char** argv)
{
    qInstallMessageHandler(printWarnings);
    const QString root = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(":/");
    QStringList files;
    for (QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    const auto urlOf = [&root](const QString& file) {
        return root.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc:/") + file)
                                                 : QUrl::fromLocalFile(QDir(root).filePath(file));
    };

    int count = 1;
    char* programOnly[] = {argv[0], nullptr};
    VNTApplication application(count, programOnly);
    QCoreApplication::setOrganizationName(QString::fromLatin1(program::organizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(program::organizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(program::applicationName));
    QQmlApplicationEngine engine;
    program::registerTypes();
    program::publishContextProperties(*engine.rootContext(), &application);
    VNTDatabase::setOfflineStoragePath(engine.offlineStoragePath());
    const QString mainWindow = QStringLiteral("VNTCheckTool.qml");
    if (!program::loadMainWindow(engine, urlOf(mainWindow)))
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    settle(200);
    printLine(QStringLiteral("FILE ") + mainWindow);

    QQmlContext* windowContext = qmlContext(window);
    for (const QString& file : files) {
        if (file == mainWindow)
            continue;
        // A style is made by its control, which hands it the control it draws.
        const QString style = styleHost(urlOf(file));
        QQmlComponent component(&engine);
        if (style.isEmpty())
            component.loadUrl(urlOf(file));
        else
            component.setData(style.toUtf8(), urlOf(file).resolved(QUrl(QStringLiteral("host.qml"))));
        if (component.isError()) {
            for (const QQmlError& error : component.errors())
                printLine(QStringLiteral("WARNING ") + error.toString());
            continue;
        }
        std::unique_ptr<QObject> object(component.beginCreate(windowContext));
        if (auto* item = qobject_cast<QQuickItem*>(object.get()))
            item->setParentItem(window->contentItem());
        component.completeCreate();
        settle(50);
        printLine(QStringLiteral("FILE ") + file);
    }
    window->close();
    settle(100);
    printLine(QStringLiteral("END"));
    return 0;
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
    if (probe == "--probe-listing")
        return probeListing(argc, argv);
    if (probe == "--probe-unattended")
        return probeUnattended(argc, argv);
    if (probe == "--probe-qml-load")
        return probeQmlLoad(argc, argv);
    if (probe == "--probe-main-window")
        return probeMainWindow(argc, argv);
    return std::nullopt;
}

std::unique_ptr<QProcess> startProbe(const QStringList& arguments, const QString& workingDirectory,
                                     const QProcessEnvironment& environment)
{
    auto probe = std::make_unique<QProcess>();
    probe->setProcessEnvironment(environment);
    probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!workingDirectory.isEmpty())
        probe->setWorkingDirectory(workingDirectory);
    probe->start(QCoreApplication::applicationFilePath(), arguments);
    probe->waitForStarted(kHangGuardMs);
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

std::unique_ptr<QProcess> startWithByteArguments(const QString& program, const QList<QByteArray>& arguments,
                                                 const QString& workingDirectory,
                                                 const QProcessEnvironment& environment)
{
    // The shell's printf writes each argument from its bytes in octal.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray& argument : arguments) {
        QString octal;
        for (const char byte : argument)
            octal += QStringLiteral("\\%1").arg(static_cast<unsigned char>(byte), 3, 8, QLatin1Char('0'));
        script += QStringLiteral(" \"$(printf '%1')\"").arg(octal);
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, program});
    process->waitForStarted(kHangGuardMs);
    return process;
}

bool makeFileAt(const QByteArray& path, const QByteArray& content)
{
    std::FILE* file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(content.constData(), 1, static_cast<std::size_t>(content.size()), file) ==
                         static_cast<std::size_t>(content.size());
    return std::fclose(file) == 0 && written;
}

bool makeFolderAt(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0700) == 0;
}

TreeRemover::~TreeRemover()
{
    if (::access(path.constData(), F_OK) != 0)
        return;
    try {
        util::path::remove_all(path.toStdString());
    } catch (const util::assertion_failure&) {
        // Left for the temporary folder's own removal.
    }
}

bool waitForEnd(QProcess& probe, int timeoutMs)
{
    if (probe.state() != QProcess::NotRunning)
        probe.waitForFinished(timeoutMs);
    return probe.state() == QProcess::NotRunning;
}

} // namespace testsupport
