// The steps of the program's start-up.
#include "startup/ProgramStartup.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTranslator>
#include <QVector>
#include <QtDebug>
#include <qqml.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <vantrel/CheckTypes.h>

#include "check/MXFFileLoader.h"
#include "check/QmlFormat4K.h"
#include "check/VantrelValidator.h"
#include "history/DateHelper.h"
#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"
#include "models/CheckListModelItem.h"
#include "models/CheckMessage.h"
#include "models/MessagesListModel.h"
#include "models/QCheckResult.h"
#include "models/SortFilterCheckListModel.h"
#include "reports/ReportGenerator.h"

namespace program {

// Prepares what the main window depends on (translations, message handling, registered types,
// context properties, drawing backend), then loads the window and watches it. The display watch
// and the focus filter each save the message handler they replace and pass messages on to it. They
// must not overlap: endDisplayWatch puts back the handler it saved, so a filter installed before
// that call would be lost. loadMainWindow leaves the root object in the engine, where
// watchMainWindow picks it up. Loading and watching report failure by returning false, while a
// missing display ends the process on the spot.
bool loadUserInterfaceTranslation(QTranslator& translator, const QString& localeName)
{
    const QString folder = QStringLiteral(":/");
    // QTranslator::load drops the name's suffixes one by one: de_DE is tried as vnt_de_DE and then
    // vnt_de before the second call asks for vnt_en.
    return translator.load(QStringLiteral("vnt_") + localeName, folder) ||
           translator.load(QStringLiteral("vnt_en"), folder);
}

bool loadQtTranslation(QTranslator& translator, const QString& catalogue, const QString& localeName)
{
    // No second attempt in English is needed, because Qt's source texts are already English.
    return translator.load(catalogue + QLatin1Char('_') + localeName, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

namespace {

// A message that Qt logged while the display watch held it back, with copies of its context.
struct HeldMessage {
    QtMsgType type;
    // The context's pointers need not outlive the handler call, so their texts are copied. A null
    // pointer becomes a null QByteArray, which textOrNull turns back into a null pointer.
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// Set while the watch is installed and null otherwise; releaseHeldMessages calls it without a
// check.
QtMessageHandler handlerBeforeDisplayWatch = nullptr;
// Guards heldMessages, since Qt calls the message handler on whichever thread logs.
std::mutex heldMessagesMutex;
std::vector<HeldMessage> heldMessages;

const char* textOrNull(const QByteArray& text)
{
    return text.isNull() ? nullptr : text.constData();
}

// Hands the held messages, in order, to the handler the watch replaced. Called with the lock held.
void releaseHeldMessages()
{
    // The exchange empties the shared list before the first message is handed on, so no message is
    // released twice.
    for (const HeldMessage& held : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(textOrNull(held.file), held.line, textOrNull(held.function),
                                         textOrNull(held.category));
        handlerBeforeDisplayWatch(held.type, context, held.text);
    }
}

// Qt's platform start-up ends with this fatal message whatever kept the plugins from opening; the
// lines Qt logged before it (the plugins it tried) are held back so that the program's line comes
// first.
void stopOnMissingDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Held until the function returns, also while the earlier handler runs, so messages of other
    // threads cannot mix with the released ones.
    const std::lock_guard<std::mutex> lock(heldMessagesMutex);
    // The case is recognised by Qt's wording alone; a fatal message worded otherwise takes the
    // ordinary fatal path below.
    if (type == QtFatalMsg && message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        const auto shown = [](const char* name) {
            // Quotes tell a variable that is set but empty, shown as "", from one that is unset.
            return qEnvironmentVariableIsSet(name) ? '"' + qgetenv(name) + '"' : QByteArray("unset");
        };
        std::fprintf(stderr,
                     "VantrelApp: no display could be opened (DISPLAY %s, QT_QPA_PLATFORM %s). Start the program "
                     "in a desktop session, or under xvfb-run.\n",
                     shown("DISPLAY").constData(), shown("QT_QPA_PLATFORM").constData());
        std::fflush(stderr);
        releaseHeldMessages();
        std::fflush(stderr);
        // Returning would let Qt abort after a fatal message. _Exit runs no exit handlers or
        // static destructors and need not flush streams, hence the explicit flushes before it.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        // Qt ends the process once the handler returns from a fatal message, so this is the last
        // chance to log the held ones, and they go first to keep the order.
        releaseHeldMessages();
        handlerBeforeDisplayWatch(type, context, message);
        return;
    }
    heldMessages.push_back({type, QByteArray(context.file), context.line, QByteArray(context.function),
                            QByteArray(context.category), message});
}

} // namespace

void watchForMissingDisplay()
{
    // Call once: a second call would save stopOnMissingDisplay as its own predecessor, and
    // releasing messages would then lead back into it.
    handlerBeforeDisplayWatch = qInstallMessageHandler(stopOnMissingDisplay);
}

void endDisplayWatch()
{
    // The earlier handler goes back in before the lock is taken. If it logs something itself
    // during the release, that message then does not reach stopOnMissingDisplay, which would wait
    // for the mutex this thread holds.
    qInstallMessageHandler(handlerBeforeDisplayWatch);
    const std::lock_guard<std::mutex> lock(heldMessagesMutex);
    releaseHeldMessages();
    handlerBeforeDisplayWatch = nullptr;
}

namespace {

QtMessageHandler handlerBeforeFocusFilter = nullptr;

void dropRefusedFocus(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Category, error and request must all match, so other XCB errors, and BadMatch answers to
    // other requests, still get logged. qstrcmp also accepts a null category.
    if (qstrcmp(context.category, "qt.qpa.xcb") == 0 && message.contains(QLatin1String("XCB error: 8 (BadMatch)"))
        && message.contains(QLatin1String("(SetInputFocus)")))
        return;
    handlerBeforeFocusFilter(type, context, message);
}

} // namespace

void ignoreRefusedFocus()
{
    // Call once: a second call would make the filter its own predecessor, and the first message
    // passed on would recurse without end.
    handlerBeforeFocusFilter = qInstallMessageHandler(dropRefusedFocus);
}

void registerTypes()
{
    // A queued connection copies its arguments by meta type and finds the type by name, so each
    // string must match the spelling used in the signal's signature.
    qRegisterMetaType<tamo::vantrel::CheckResult::Enum>("tamo::vantrel::CheckResult::Enum");
    qRegisterMetaType<Q4KFormat::Format4K>("Q4KFormat::Format4K");
    qRegisterMetaType<QList<CheckListModelItem*>>("QList<CheckListModelItem*>");
    qRegisterMetaType<QList<CheckMessage*>>("QList<CheckMessage*>");
    qRegisterMetaType<CheckMessage*>("CheckMessage*");
    qRegisterMetaType<MessagesListModel*>("MessagesListModel*");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QList<quint64>>("QList<quint64>");
    qRegisterMetaType<QList<QDateTime>>("QList<QDateTime>");
    qRegisterMetaType<QAbstractItemModel*>("QAbstractItemModel*");
    // Parameter types of invokable operations, which QML resolves by name.
    qRegisterMetaType<QCheckResult::CheckResult>("QCheckResult::CheckResult");
    qRegisterMetaType<QmlFormat4K::Format4K>("QmlFormat4K::Format4K");

    // The error text QML reports when a document tries to create one of the two enum holders,
    // which only lend their values.
    const QString enumOnly = QStringLiteral("Enum");
    qmlRegisterType<VantrelValidator>(qmlModule, 1, 0, "VantrelValidator");
    qmlRegisterType<MXFFileLoader>(qmlModule, 1, 0, "MXFFileLoader");
    qmlRegisterType<CheckListModel>(qmlModule, 1, 0, "CheckListModel");
    qmlRegisterType<CheckListModelItem>(qmlModule, 1, 0, "CheckListModelItem");
    qmlRegisterType<CheckMessage>(qmlModule, 1, 0, "CheckMessage");
    qmlRegisterUncreatableMetaObject(QCheckResult::staticMetaObject, qmlModule, 1, 0, "QCheckResult", enumOnly);
    // QML sees this type as Q4KFormat, not under its C++ name; documents that use the enum depend
    // on that string.
    qmlRegisterUncreatableMetaObject(QmlFormat4K::staticMetaObject, qmlModule, 1, 0, "Q4KFormat", enumOnly);
    qmlRegisterType<SortFilterCheckListModel>(qmlModule, 1, 0, "SortFilterCheckListModel");
    qmlRegisterType<ReportGenerator>(qmlModule, 1, 0, "ReportGenerator");
    qmlRegisterType<DateHelper>(qmlModule, 1, 0, "DateHelper");
    qmlRegisterType<VNTDatabase>(qmlModule, 1, 0, "VNTDatabase");
}

QUrl dataFolderUrl()
{
    // A program in /opt/app/bin gives /opt/app/share/vantrel, as cleanPath resolves the "..". The
    // application object must exist, since the path comes from it.
    return QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vantrel")));
}

bool showDetailsPanel()
{
    return qgetenv("VNT_SHOW_DETAILS") == "1";
}

void publishContextProperties(QQmlContext& context, QObject* application)
{
    // Despite its name, the property holds the data folder's URL, not the folder of the
    // executable.
    context.setContextProperty(QStringLiteral("applicationDirPath"), dataFolderUrl());
    // The context does not take ownership, so the object must outlive its use in QML.
    context.setContextProperty(QStringLiteral("application"), application);
    context.setContextProperty(QStringLiteral("VNT_VERSION"), QString::fromLatin1(version));
    context.setContextProperty(QStringLiteral("VNT_COPYRIGHT"), QString::fromUtf8(copyright));
    context.setContextProperty(QStringLiteral("showDetailsPanel"), showDetailsPanel());
}

namespace {

bool openGLAvailable()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, because makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    // The surface is declared last and so destroyed first; the context lets go of it before that.
    context.doneCurrent();
    return true;
}

} // namespace

void chooseSceneGraphBackend()
{
    // QMLSCENE_DEVICE is the older name of QT_QUICK_BACKEND.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
        return;
    // Runs only when neither variable names a backend, so an explicit choice is kept without a
    // test context being made.
    if (openGLAvailable())
        return;
    qInfo() << "No OpenGL context: the windows are drawn in software";
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& url)
{
    engine.load(url);
    // load returns nothing, so an empty list of root objects is the sign of failure.
    if (!engine.rootObjects().isEmpty())
        return true;
    qCritical() << "Cannot load the main window" << url;
    return false;
}

bool watchMainWindow(QQmlApplicationEngine& engine)
{
    if (!QGuiApplication::primaryScreen()) {
        qCritical() << "No screen to show the main window on";
        return false;
    }
    // The emptiness test comes first because constFirst must not be called on an empty list. A
    // root object of another type casts to null and takes the same exit.
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window) {
        qCritical() << "The main window's root object is no window";
        return false;
    }
    // Connected, the signal also keeps Qt Quick from aborting the process.
    QObject::connect(window, &QQuickWindow::sceneGraphError, QCoreApplication::instance(),
                     [](QQuickWindow::SceneGraphError, const QString& message) {
                         qCritical().noquote() << "The main window cannot be drawn:" << message;
                         // With the application as context object, the lambda runs in its thread
                         // even when the signal comes from a render thread.
                         QCoreApplication::exit(1);
                     });
    return true;
}

} // namespace program
