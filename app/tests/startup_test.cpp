// Tests of the start-up: translations, QML types and meta types, context properties, and the
// application object with the main window in a child process.
#include <QDir>
#include <QMetaType>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include "CheckListModel.h"
#include "ProgramStartup.h"
#include "TestSupport.h"

namespace {

// QTranslator looks a text up by context and source together and answers an empty string for a
// missing entry. So the source texts here have to match those in the catalogue to the letter, or
// the comparison fails.
TEST(TranslationTest, JapaneseCatalogueHoldsTheFixedTexts)
{
    QTranslator translator;
    ASSERT_TRUE(program::loadUserInterfaceTranslation(translator, QStringLiteral("ja_JP")));
    struct Row {
        const char* context;
        const char* source;
        const char* translation;
    } const rows[] = {
        {"VNTCheckTool", "Options", "設定"},
        {"VNTCheckTool", "Settings", "判定条件設定"},
        {"VNTCheckTool", "Start check", "評価実行"},
        {"VNTCheckTool", "Report", "レポート出力"},
        {"VNTTabPanel", "File Check", "評価"},
        {"VNTTabPanel", "History", "履歴"},
        {"VNTMXFFileCheck", "none", "要設定"},
        {"ReportGenerator", "Refused", "警告"},
        {"ReportGenerator", "Warning", "注意"},
        {"ReportGenerator", "Aborted", "解析不能"},
        {"ReportGenerator", "MXF file evaluation report", " MXF ファイル 評価レポート "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(translator.translate(row.context, row.source), QString::fromUtf8(row.translation));
    }
    EXPECT_TRUE(translator.translate("VNTCheckTool", "Dravik/Zorv Vantrel").isEmpty()) << "the title stays";
    // Japanese has a single plural form, so 1 and 3 give the same text. QTranslator leaves %n in
    // place; QCoreApplication::translate() is what puts the number in.
    for (int n : {1, 3})
        EXPECT_EQ(translator.translate("VNTCheckListTableView", " (%n messages)", nullptr, n),
                  QString::fromUtf8(" (%n メッセージ)"));
}

// The English catalogue supplies the plural: 1 picks "message" and 3 picks "messages". A text such
// as "Refused" has no entry, so Qt falls back to the source text. The same fallback serves the
// locales for which loading reports false.
TEST(TranslationTest, EnglishCatalogueGivesTheSingularAndOtherLocalesNone)
{
    QTranslator english;
    ASSERT_TRUE(program::loadUserInterfaceTranslation(english, QStringLiteral("en_US")));
    EXPECT_EQ(english.translate("VNTCheckListTableView", " (%n messages)", nullptr, 1), QStringLiteral(" (%n message)"));
    EXPECT_EQ(english.translate("VNTCheckListTableView", " (%n messages)", nullptr, 3), QStringLiteral(" (%n messages)"));
    EXPECT_TRUE(english.translate("ReportGenerator", "Refused").isEmpty());

    for (const char* locale : {"de_DE", "fr_FR", "C"}) {
        SCOPED_TRACE(locale);
        QTranslator other;
        EXPECT_FALSE(program::loadUserInterfaceTranslation(other, QString::fromLatin1(locale)));
    }
}

TEST(RegistrationTest, QmlModuleAndMetaTypes)
{
    // Has to come before the engine below compiles the document, which imports the module this
    // call registers.
    program::registerTypes();
    // QMetaType::type() answers UnknownType for a name that was not registered. Queued connections
    // look their argument types up by such names, so a missing one shows up at run time and not
    // when building.
    for (const char* name :
         {"tamo::vantrel::CheckResult::Enum", "Q4KFormat::Format4K", "QList<CheckListModelItem*>", "QList<CheckMessage*>",
          "CheckMessage*", "MessagesListModel*", "QVector<int>", "QList<quint64>", "QList<QDateTime>",
          "QAbstractItemModel*"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType);
    }

    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The document uses enum values, declared objects and a proxy bound to a list. Its add()
    // appends one row declared in the document and one made by createItem(), whose message list
    // mixes a plain JavaScript object with a CheckMessage object.
    component.setData(R"(
        import QtQml 2.15
        import vantrelValidatorLib 1.0
        QtObject {
            property int checking: QCheckResult.CR_Checking
            property int refusedUser: QCheckResult.CR_Refused_User
            property int deck: Q4KFormat.KTB
            property CheckListModel list: CheckListModel {}
            property SortFilterCheckListModel shown: SortFilterCheckListModel { source: list }
            property MXFFileLoader loader: MXFFileLoader {}
            property CheckMessage message: CheckMessage { status: QCheckResult.CR_Warning; messageText: "w" }
            property CheckListModelItem row: CheckListModelItem { resultStatus: QCheckResult.CR_OK }
            property int shownCount: shown.count
            function add() {
                list.append(row)
                list.append(list.createItem("u", "file:///v/x.mxf", 7, "MXF", new Date(), new Date(),
                                            QCheckResult.CR_Warning, true, false,
                                            [{status: QCheckResult.CR_Refused, messageText: "r"}, message], ""))
                return list.count
            }
        }
    )", QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(root->property("checking").toInt(), -99);
    EXPECT_EQ(root->property("refusedUser").toInt(), 2);
    EXPECT_EQ(root->property("deck").toInt(), 1);
    QVariant count;
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "add", Q_RETURN_ARG(QVariant, count)));
    EXPECT_EQ(count.toInt(), 2);
    // shownCount is bound to shown.count, so it follows only if the proxy announces the rows that
    // add() put into its source.
    EXPECT_EQ(root->property("shownCount").toInt(), 2);
    const auto* list = root->property("list").value<CheckListModel*>();
    ASSERT_NE(list, nullptr);
    const CheckListModelItem* made = list->get(1);
    EXPECT_EQ(made->getResultStatus(), QCheckResult::CR_Warning);
    EXPECT_EQ(made->getSize(), 7u);
    ASSERT_EQ(made->getMessages()->getCount(), 2);
    // A refusal from the plain object and a warning from the CheckMessage: both kinds count, and
    // both ways of writing a message arrived with their status.
    EXPECT_EQ(made->getMessages()->getRefusedWarningCount(), 2);
}

TEST(StartupTest, ContextProperties)
{
    // The value has to be exactly "1"; even "true" leaves the panel hidden, as does an unset
    // variable.
    struct Row {
        const char* value; // null: unset
        bool shown;
    } const rows[] = {{"1", true}, {"true", false}, {"yes", false}, {"0", false}, {nullptr, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        if (row.value)
            qputenv("VNT_SHOW_DETAILS", row.value);
        else
            qunsetenv("VNT_SHOW_DETAILS");
        // A new engine for each case, made after the variable is set: the properties go on its
        // root context, so no value of the case before is left to be read.
        QQmlEngine engine;
        QObject application;
        program::publishContextProperties(*engine.rootContext(), &application);
        const QQmlContext& context = *engine.rootContext();
        EXPECT_EQ(context.contextProperty("showDetailsPanel").toBool(), row.shown);
        EXPECT_EQ(context.contextProperty("VNT_VERSION").toString(), QStringLiteral("1.1.2.51"));
        EXPECT_FALSE(context.contextProperty("VNT_COPYRIGHT").toString().isEmpty());
        EXPECT_EQ(context.contextProperty("application").value<QObject*>(), &application);
        EXPECT_TRUE(context.contextProperty("applicationDirPath").toUrl().toLocalFile().endsWith("/share/vantrel"));
    }
    qunsetenv("VNT_SHOW_DETAILS");
}

TEST(StartupTest, AMainWindowThatDoesNotLoadIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile broken(dir.path() + QStringLiteral("/broken.qml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A property without a value is a syntax error, so this file exists but does not compile; the
    // qrc address below covers the file that is missing. Both must come back as false.
    broken.write("import QtQuick 2.15\nItem { width: }\n");
    broken.close();
    for (const QUrl& url : {QUrl(QStringLiteral("qrc:/missing.qml")), QUrl::fromLocalFile(broken.fileName())}) {
        SCOPED_TRACE(url.toString().toStdString());
        QQmlApplicationEngine engine;
        EXPECT_FALSE(program::loadMainWindow(engine, url));
    }
}

TEST(StartupTest, ApplicationHandsFilesToTheWindowInArrivalOrderOnceItRuns)
{
    QTemporaryDir workDir;
    ASSERT_TRUE(workDir.isValid());
    // Runs in a child process because Qt allows one application object per process and the test
    // runner already holds its own. The working directory is set so that the relative argument has
    // a known base.
    const auto probe = testsupport::startProbe(
        {QStringLiteral("--probe-application"), QStringLiteral("/abs/first.mxf"), QStringLiteral("rel/second.mxf")},
        workDir.path());
    QStringList lines;
    for (QString line = testsupport::readProbeLine(*probe); !line.isEmpty(); line = testsupport::readProbeLine(*probe))
        lines.append(line);
    ASSERT_TRUE(testsupport::waitForEnd(*probe));
    EXPECT_EQ(probe->exitCode(), 0);

    // canonicalPath() resolves links in the temporary path, since the child sees its working
    // directory resolved.
    const QString relative = QUrl::fromLocalFile(QDir(workDir.path()).canonicalPath() + "/rel/second.mxf").toString();
    // No file is opened before EXEC, and the two arguments come before the desktop files, with the
    // relative one made absolute.
    EXPECT_EQ(lines, (QStringList{"SPLASH 1", "LOADED 1", "WINDOW 1", "SPLASH 0", "EXEC", "OPEN file:///abs/first.mxf",
                                  "OPEN " + relative, "OPEN file:///desktop/early.mxf",
                                  "OPEN file:///desktop/late.mxf"}));
}

} // namespace
