// Tests of the main window in the program's QML: first-start settings, commands and their enabling,
// keys, the settings and message dialogs, and the window-state saver.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVector>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"
#include "startup/ProgramStartup.h"
#include "StandInApplication.h"
#include "TestSupport.h"

namespace {

// The first item under root (depth first) for which test holds.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& test)
{
    if (!root)
        return nullptr;
    if (test(root))
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, test))
            return found;
    return nullptr;
}

// The visible control labelled text (a button, tick box or radio button).
QQuickItem* control(QQuickItem* root, const QString& text)
{
    return findItem(root, [&text](QQuickItem* item) {
        return item->isVisible() && item->property("text").toString() == text && item->property("checked").isValid();
    });
}

// A key press and release delivered to the window's focus item. (QTest's keyboard and mouse
// assume a QApplication whenever widgets are linked.)
void pressKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
}

void click(QQuickItem* item)
{
    ASSERT_NE(item, nullptr);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QWindow* window = item->window();
    const QPointF global = window->mapToGlobal(centre.toPoint());
    QMouseEvent move(QEvent::MouseMove, centre, centre, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, folder.path());
        QCoreApplication::setOrganizationName(QString::fromLatin1(program::organizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(program::applicationName));
        VNTDatabase::setOfflineStoragePath(folder.path());
        program::registerTypes();
        engine = std::make_unique<QQmlApplicationEngine>();
        QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
            for (const QQmlError& error : errors)
                warnings.append(error.toString());
        });
        program::publishContextProperties(*engine->rootContext(), &application);
    }

    void TearDown() override
    {
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VNTDatabase::setOfflineStoragePath(QString());
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QString());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }

    QQuickWindow* loadMainWindow()
    {
        engine->load(QUrl(QString::fromLatin1(program::mainWindowUrl)));
        if (engine->rootObjects().isEmpty())
            return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
    }

    // The main window, loaded and active so that keys reach it; null when either fails.
    QQuickWindow* loadActiveMainWindow()
    {
        QQuickWindow* window = loadMainWindow();
        if (!window)
            return nullptr;
        window->requestActivate();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

    // The check tab's list of the loaded main window.
    CheckListModel* checkList()
    {
        return qobject_cast<CheckListModel*>(eval(QStringLiteral("vntListModel")).value<QObject*>());
    }

    // Evaluates a script in the main window's scope, where its ids are known.
    QVariant eval(const QString& script)
    {
        QObject* root = engine->rootObjects().constFirst();
        QQmlExpression expression(qmlContext(root), root, script);
        const QVariant value = expression.evaluate();
        EXPECT_FALSE(expression.hasError()) << script.toStdString() << ": "
                                            << expression.error().toString().toStdString();
        return value;
    }

    // Makes an object from QML text in the main window's context, with the window's ids in scope.
    std::unique_ptr<QObject> create(const QByteArray& qml)
    {
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
        QObject* root = engine->rootObjects().constFirst();
        std::unique_ptr<QObject> object(component.create(qmlContext(root)));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }

    QTemporaryDir folder;
    StandInApplication application;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QStringList warnings;
};

TEST_F(MainWindowTest, FirstStartAcceptsEverythingWithServerTargetAtDefaultSize)
{
    QQuickWindow* window = loadMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Dravik/Zorv Vantrel"));
    EXPECT_EQ(window->width(), 1280);
    EXPECT_EQ(window->height(), 720);
    EXPECT_EQ(window->minimumWidth(), 1135);
    EXPECT_FALSE(application.splashVisible);
    EXPECT_EQ(application.applicationWindow, window);
    EXPECT_EQ(eval(QStringLiteral("vantrelValidator.systemBitmap")).toUInt(), 7u);
    EXPECT_EQ(eval(QStringLiteral("vantrelValidator.resolutionsBitmap")).toUInt(), 3u);
    EXPECT_EQ(eval(QStringLiteral("vantrelValidator.format4K")).toInt(), 0);
    EXPECT_EQ(eval(QStringLiteral("vantrelValidator.database === vntDatabase")).toBool(), true);
    // In English: the faces with the metrics of Times New Roman for the reports and of Arial for
    // the screen.
    EXPECT_EQ(eval(QStringLiteral("reportGenerator.fontFamily")).toString(), QString::fromLatin1(program::serifFamily));
    EXPECT_EQ(eval(QStringLiteral("fixedFont.name")).toString(), QString::fromLatin1(program::sansFamily));
}

TEST_F(MainWindowTest, HelpIsTheFirstMatchingFileOfTheHelpFolderOnly)
{
    // The help folder lies in the data folder; the working folder holds a file that would match.
    QTemporaryDir working(QDir::tempPath() + QStringLiteral("/vnt-working-XXXXXX"));
    ASSERT_TRUE(working.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(working.path());
    engine->rootContext()->setContextProperty(QStringLiteral("applicationDirPath"), QUrl::fromLocalFile(folder.path()));
    const auto touch = [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); };
    ASSERT_TRUE(touch(working.filePath(QStringLiteral("KTC-QJ1_x.pdf"))));
    ASSERT_NE(loadMainWindow(), nullptr);
    // Qt's folder list falls back to the working folder and lists its file there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return eval(QStringLiteral("helpFileList.count")).toInt() > 0; }));
    EXPECT_EQ(eval(QStringLiteral("helpFileUrl()")).toString(), QString()) << "no help folder, no help";

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("HelpJapanese")));
    for (const char* name : {"KTC-QJ1_b.pdf", "KTC-QJ1_a.pdf", "other.pdf"})
        ASSERT_TRUE(touch(folder.filePath(QStringLiteral("HelpJapanese/") + QLatin1String(name))));
    engine.reset();
    SetUp();
    engine->rootContext()->setContextProperty(QStringLiteral("applicationDirPath"), QUrl::fromLocalFile(folder.path()));
    ASSERT_NE(loadMainWindow(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return eval(QStringLiteral("helpFileList.count")).toInt() == 2; }));
    EXPECT_EQ(eval(QStringLiteral("helpFileUrl()")).toUrl(),
              QUrl::fromLocalFile(folder.filePath(QStringLiteral("HelpJapanese/KTC-QJ1_a.pdf"))));
    QDir::setCurrent(previous);
}

TEST_F(MainWindowTest, CommandsFollowTicksTabsAndRunningChecks)
{
    QQuickWindow* window = loadActiveMainWindow();
    ASSERT_NE(window, nullptr);
    CheckListModel* list = checkList();
    ASSERT_NE(list, nullptr);

    // Nothing ticked: no start from the menu, none from Return.
    EXPECT_FALSE(eval(QStringLiteral("startStopMenuItem.enabled")).toBool());
    EXPECT_FALSE(eval(QStringLiteral("reportMenuItem.enabled")).toBool());
    pressKey(window, Qt::Key_Return);
    EXPECT_FALSE(eval(QStringLiteral("vantrelValidator.running")).toBool());

    list->createFileList({QUrl::fromLocalFile(folder.filePath(QStringLiteral("none.mxf")))}, {1000},
                         {QDateTime::currentDateTime()}, true);
    EXPECT_TRUE(eval(QStringLiteral("startStopMenuItem.enabled")).toBool());
    EXPECT_EQ(eval(QStringLiteral("startStopMenuItem.text")).toString(), QStringLiteral("Start check"));
    EXPECT_TRUE(eval(QStringLiteral("reportMenuItem.enabled && clearMenuItem.enabled")).toBool());

    // The history tab has nothing ticked and no start item; Control+Tab comes back, as switchTabs does.
    pressKey(window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(eval(QStringLiteral("tabPanel.isCheckTabActive")).toBool());
    EXPECT_FALSE(eval(QStringLiteral("startStopMenuItem.enabled || reportMenuItem.enabled")).toBool());
    eval(QStringLiteral("tabPanel.switchTabs()"));
    EXPECT_TRUE(eval(QStringLiteral("tabPanel.isCheckTabActive")).toBool());

    // Return checks the ticked row; it ends with a result and unticked.
    pressKey(window, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const CheckListModelItem* row = list->get(0);
        return row->getResultStatus() >= QCheckResult::CR_Aborted && !row->getSelected() &&
               !eval(QStringLiteral("checkRunning")).toBool();
    }));
    EXPECT_TRUE(list->get(0)->getCheckDate().isValid());
    EXPECT_FALSE(eval(QStringLiteral("startStopMenuItem.enabled")).toBool());
}

TEST_F(MainWindowTest, EveryFileOfABurstOfRequestsIsListed)
{
    // The start-up hands each file of the command line over as a request of its own, one right
    // after the other; a walk may end while the next request comes in. Every other round leaves
    // each walk time to end before the next request, whose start delivers the walk's end.
    ASSERT_NE(loadMainWindow(), nullptr);
    CheckListModel* list = checkList();
    ASSERT_NE(list, nullptr);
    QList<QUrl> files;
    for (int i = 1; i <= 8; ++i) {
        QFile file(folder.filePath(QStringLiteral("clip%1.mxf").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        files.append(QUrl::fromLocalFile(file.fileName()));
    }
    QList<int> listed;
    for (int round = 0; round < 20; ++round) {
        list->clear();
        for (const QUrl& file : qAsConst(files)) {
            emit application.openFile(file);
            if (round % 2 == 1)
                QThread::msleep(20);
        }
        testsupport::waitUntil(
            [&] { return list->getCount() == files.size() && !eval(QStringLiteral("progressDialog.visible")).toBool(); });
        listed.append(list->getCount());
    }
    EXPECT_EQ(listed, QList<int>(QVector<int>(20, 8).toList()));
}

TEST_F(MainWindowTest, ReturnInATextFieldNeitherStartsNorStopsACheck)
{
    QQuickWindow* window = loadActiveMainWindow();
    ASSERT_NE(window, nullptr);
    CheckListModel* list = checkList();
    ASSERT_NE(list, nullptr);
    // Enough rows that the check is still running when the keys come.
    QList<QUrl> urls;
    QList<quint64> sizes;
    QList<QDateTime> dates;
    for (int i = 0; i < 200; ++i) {
        urls.append(QUrl::fromLocalFile(folder.filePath(QStringLiteral("none%1.mxf").arg(i))));
        sizes.append(1000);
        dates.append(QDateTime::currentDateTime());
    }
    list->createFileList(urls, sizes, dates, true);
    const auto focus = [&](const char* name) {
        QQuickItem* item = findItem(window->contentItem(), [name](QQuickItem* candidate) {
            return candidate->objectName() == QLatin1String(name);
        });
        ASSERT_NE(item, nullptr) << name;
        item->forceActiveFocus();
        ASSERT_TRUE(item->hasActiveFocus()) << name;
    };
    const auto abortedRows = [&] {
        int count = 0;
        for (int row = 0; row < list->getCount(); ++row)
            count += list->get(row)->getResultStatus() == QCheckResult::CR_Aborted ? 1 : 0;
        return count;
    };

    // The check tab's search field and the history tab's keyword field start nothing.
    focus("searchField");
    pressKey(window, Qt::Key_Return);
    eval(QStringLiteral("tabPanel.switchTabs()"));
    focus("keywordSearchTxt");
    pressKey(window, Qt::Key_Return);
    EXPECT_FALSE(eval(QStringLiteral("checkRunning")).toBool());
    EXPECT_EQ(list->get(0)->getResultStatus(), QCheckResult::CR_None);

    // Nor does the search field stop a running check.
    eval(QStringLiteral("tabPanel.switchToCheckTab(); checkFiles()"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return eval(QStringLiteral("checkRunning")).toBool(); }));
    focus("searchField");
    pressKey(window, Qt::Key_Return);
    EXPECT_EQ(abortedRows(), 0);
    EXPECT_TRUE(eval(QStringLiteral("checkRunning")).toBool());

    // Return that no field has taken still stops at once.
    eval(QStringLiteral("frame.forceActiveFocus()"));
    pressKey(window, Qt::Key_Return);
    EXPECT_GT(abortedRows(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !eval(QStringLiteral("checkRunning")).toBool(); }));
}

TEST_F(MainWindowTest, SettingsDialogWritesEachChoiceWithoutValidating)
{
    ASSERT_NE(loadMainWindow(), nullptr);
    eval(QStringLiteral("settingsDialog.open()"));
    auto* content = qobject_cast<QQuickItem*>(eval(QStringLiteral("settingsDialog.contentItem")).value<QObject*>());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(content->window()));
    QQuickItem* deck = control(content, QStringLiteral("Deck (KTB-2000)"));
    QQuickItem* server = control(content, QStringLiteral("Server (KTA-2200/2300)"));
    ASSERT_TRUE(deck && server);

    // Without 4K both targets are disabled and the stored target stays.
    click(control(content, QStringLiteral("4K")));
    EXPECT_FALSE(eval(QStringLiteral("settings.resolution4K || vantrelValidator.resolution4K")).toBool());
    EXPECT_FALSE(deck->isEnabled());
    EXPECT_FALSE(server->isEnabled());
    click(deck);
    EXPECT_EQ(eval(QStringLiteral("settings.format4K")).toInt(), 0);

    click(control(content, QStringLiteral("4K")));
    click(deck);
    EXPECT_EQ(eval(QStringLiteral("settings.format4K")).toInt(), 1);
    EXPECT_EQ(eval(QStringLiteral("vantrelValidator.format4K")).toInt(), 1);
    EXPECT_TRUE(deck->property("checked").toBool());
    EXPECT_FALSE(server->property("checked").toBool());

    // No frame rate at all is accepted and reaches the worker as it is.
    for (const char* label : {"60 (59.94i, 29.97p, 59.94p)", "50 (50i, 25p, 50p)", "24 (23.98p, 24p)"})
        click(control(content, QString::fromLatin1(label)));
    EXPECT_EQ(eval(QStringLiteral("vantrelValidator.systemBitmap")).toUInt(), 0u);
    // A change made elsewhere still shows in the box the user clicked.
    eval(QStringLiteral("settings.system50 = true"));
    EXPECT_TRUE(control(content, QStringLiteral("50 (50i, 25p, 50p)"))->property("checked").toBool());

    click(control(content, QStringLiteral("OK")));
    EXPECT_FALSE(eval(QStringLiteral("settingsDialog.visible")).toBool());
}

TEST_F(MainWindowTest, MessageDialogAcceptsOnlyWhenAllowedAndRejectsOnce)
{
    ASSERT_NE(loadMainWindow(), nullptr);
    const auto dialog = create(R"(
        import QtQuick 2.4
        import QtQuick.Dialogs 1.2
        import "qrc:/core"
        VNTMessageDialog {
            property bool refuse: true
            text: "Proceed?"
            standardButtons: StandardButton.Ok | StandardButton.Cancel
            onAccepting: if (refuse) allowAccept = false
        }
    )");
    ASSERT_TRUE(dialog);
    QSignalSpy accepted(dialog.get(), SIGNAL(accepted()));
    QSignalSpy rejected(dialog.get(), SIGNAL(rejected()));
    const auto show = [&]() -> QQuickItem* {
        QMetaObject::invokeMethod(dialog.get(), "open");
        auto* content = dialog->property("contentItem").value<QQuickItem*>();
        if (!content || !content->window() || !QTest::qWaitForWindowExposed(content->window()))
            return nullptr;
        EXPECT_FALSE(dialog->property("isAccepted").toBool());
        return content;
    };
    const auto settle = [] { testsupport::waitUntil([] { return false; }, 100); };

    QQuickItem* content = show();
    ASSERT_NE(content, nullptr);
    click(control(content, QStringLiteral("OK")));
    settle();
    EXPECT_TRUE(dialog->property("visible").toBool()) << "a refused OK keeps the dialog open";
    EXPECT_EQ(accepted.count() + rejected.count(), 0);

    dialog->setProperty("refuse", false);
    click(control(content, QStringLiteral("OK")));
    settle();
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(dialog->property("isAccepted").toBool());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 0);

    content = show();
    ASSERT_NE(content, nullptr);
    click(control(content, QStringLiteral("Cancel")));
    settle();
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 1);

    // The window's own close control.
    content = show();
    ASSERT_NE(content, nullptr);
    content->window()->close();
    settle();
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 2);
}

class WindowStateSaverTest : public MainWindowTest {
protected:
    // A window with the saver, made after the settings store holds stored (x, y, width, height,
    // visibility); none of them stored when stored is empty.
    std::unique_ptr<QQuickWindow> open(const QList<int>& stored)
    {
        if (!stored.isEmpty()) {
            QSettings store;
            const char* keys[] = {"x", "y", "width", "height", "visibility"};
            for (int i = 0; i < stored.size(); ++i)
                store.setValue(QLatin1String(keys[i]), stored[i]);
        }
        QQmlComponent component(engine.get());
        component.setData(R"(
            import QtQuick 2.4
            import QtQuick.Window 2.2
            import "qrc:/core"
            Window {
                id: window
                minimumWidth: 300
                minimumHeight: 200
                width: 400
                height: 300
                visible: true
                WindowStateSaver { window: window }
            }
        )", QUrl(QStringLiteral("qrc:/saver-test.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return window;
    }

    static QList<int> storedState()
    {
        QSettings store;
        QList<int> values;
        for (const char* key : {"x", "y", "width", "height", "visibility"})
            values.append(store.value(QLatin1String(key), -100).toInt());
        return values;
    }
};

TEST_F(WindowStateSaverTest, StoredGeometryIsUsedOnlyWhenItFitsTheScreen)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    struct Case {
        const char* name;
        QList<int> stored;
        QRect expected;
    } const cases[] = {
        {"fits", {50, 40, 500, 350, 2}, {50, 40, 500, 350}},
        {"narrower than the minimum", {50, 40, 200, 350, 2}, {-1, -1, 400, 300}},
        {"lower than the minimum", {50, 40, 500, 150, 2}, {-1, -1, 400, 300}},
        {"past the right edge", {screen.width() - 499, 40, 500, 350, 2}, {-1, -1, 400, 300}},
        {"past the bottom edge", {50, screen.height() - 349, 500, 350, 2}, {-1, -1, 400, 300}},
        {"left of the screen", {-1, 40, 500, 350, 2}, {-1, -1, 400, 300}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto window = open(test.stored);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), test.expected.size());
        if (test.expected.x() >= 0) {
            EXPECT_EQ(window->position(), test.expected.topLeft());
        }
        EXPECT_EQ(window->visibility(), QWindow::Windowed);
    }
}

TEST_F(WindowStateSaverTest, ClosingStoresTheWindowedGeometryAndState)
{
    {
        const auto window = open({});
        ASSERT_TRUE(window);
        // The platform reports the new geometry later, through the window's change signals.
        QSignalSpy moved(window.get(), &QWindow::xChanged);
        QSignalSpy resized(window.get(), &QWindow::widthChanged);
        window->setGeometry(60, 70, 520, 380);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !moved.isEmpty() && !resized.isEmpty(); }));
        window->close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(storedState(), (QList<int>{60, 70, 520, 380, 2}));

    // Stored maximised: it opens maximised and keeps its windowed geometry for the next start.
    {
        QSettings().setValue(QStringLiteral("visibility"), 4);
        const auto window = open({});
        ASSERT_TRUE(window);
        EXPECT_TRUE(testsupport::waitUntil([&] { return window->visibility() == QWindow::Maximized; }));
        window->close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(storedState(), (QList<int>{60, 70, 520, 380, 4}));
}

} // namespace
