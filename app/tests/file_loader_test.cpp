// Tests of the file-list loader: the folder walk, direct files, cancelling, late requests and
// the two path helpers.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include "check/LocalPath.h"
#include "check/MXFFileLoader.h"
#include "TestSupport.h"

namespace {

// Exercises the file loader on real files, folders, links and FIFOs made in a temporary folder.
// The loader walks on a thread of its own and reports through signals; Recorder collects these on
// the test thread, and each test waits for a number of completed walks before it compares the
// URLs, sizes and folders. Handlers connected directly, and message handlers, run on the walk
// thread instead, which lets a test step in at a precise point of a walk. A recorder must
// therefore be connected before the request is made, and the event loop must run for anything to
// reach it.
struct Walk {
    // Entry i of the three lists describes the same file.
    QList<QUrl> urls;
    QList<quint64> sizes;
    QList<QDateTime> dates;
};

// Records the loader's signals on the test thread, where they arrive queued.
class Recorder {
public:
    explicit Recorder(MXFFileLoader& loader)
    {
        // The context object lives on the test thread, so signals sent from the walk thread are
        // queued and these lambdas run there, while the event loop runs. That is why the members
        // need no lock.
        QObject::connect(&loader, &MXFFileLoader::getListStart, &context, [this] { ++starts; });
        QObject::connect(&loader, &MXFFileLoader::getListProgress, &context,
                         [this](const QString& folder, int progress, int total) {
                             folders.append(folder);
                             progressCounts.append({progress, total});
                         });
        QObject::connect(&loader, &MXFFileLoader::getListComplete, &context,
                         [this](const QList<QUrl>& urls, const QList<quint64>& sizes, const QList<QDateTime>& dates) {
                             walks.push_back({urls, sizes, dates});
                         });
    }

    // Counts completed walks since the recorder was made, not since the last call: a test waiting
    // for its second walk passes 2. Returns false if the time limit passes first.
    bool waitForWalks(std::size_t count)
    {
        return testsupport::waitUntil([&] { return walks.size() >= count; });
    }

    // The receiver of the three connections: its end cuts them, so no signal reaches a recorder
    // that is gone.
    QObject context;
    int starts = 0;
    QStringList folders;
    QList<QPair<int, int>> progressCounts;
    std::vector<Walk> walks;
};

class FileLoaderTest : public ::testing::Test {
protected:
    // Without a usable temporary folder the test body is not run.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }

    void makeFile(const QString& relative, int size)
    {
        // Creates the missing parent folders first, so a test can name "sub/d.Mxf" directly.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file holds exactly size bytes, which lets a test recognise each file by its size.
        // The file is flushed and closed when it goes out of scope, before the loader looks at it.
        file.write(QByteArray(size, 'x'));
    }

    void makeLink(const QString& target, const QString& relative)
    {
        ASSERT_TRUE(QFile::link(target, path(relative)));
    }

    // Keyed by the bare name, so the order in which a folder is read does not matter. Files in
    // different folders need different names, or the later one replaces the earlier.
    static std::map<QString, quint64> sizesByName(const Walk& walk)
    {
        std::map<QString, quint64> result;
        for (int i = 0; i < walk.urls.size(); ++i)
            result[walk.urls.at(i).fileName()] = walk.sizes.at(i);
        return result;
    }

    QTemporaryDir dir;
    // Its initialiser reads dir.path(), so dir has to be declared before it.
    testsupport::TreeRemover remover{QFile::encodeName(dir.path())};
};

TEST_F(FileLoaderTest, FolderWalkListsMxfFilesAndEndsOnALinkCycle)
{
    makeFile(QStringLiteral("a.MXF"), 10);
    makeFile(QStringLiteral("b.mxf"), 20);
    makeFile(QStringLiteral("c.mov"), 30);
    makeFile(QStringLiteral(".x.mxf"), 40);
    makeFile(QStringLiteral("sub/d.Mxf"), 50);
    makeFile(QStringLiteral(".hidden/e.mxf"), 60);
    // A link back to the root, which would make a walk that follows links without remembering its
    // folders run for ever. The two links below point at each other and lead to no file at all.
    makeLink(dir.path(), QStringLiteral("sub/up"));
    makeLink(path(QStringLiteral("loop2")), QStringLiteral("loop1"));
    makeLink(path(QStringLiteral("loop1")), QStringLiteral("loop2"));

    MXFFileLoader loader;
    Recorder recorder(loader);
    loader.getMXXFileList({QUrl::fromLocalFile(dir.path())});
    ASSERT_TRUE(recorder.waitForWalks(1));

    const Walk& walk = recorder.walks.front();
    // The ending is matched in any letter case. The .mov file, the hidden file and the content of
    // the hidden folder are left out.
    EXPECT_EQ(sizesByName(walk), (std::map<QString, quint64>{{"a.MXF", 10}, {"b.mxf", 20}, {"d.Mxf", 50}}));
    for (int i = 0; i < walk.urls.size(); ++i)
        EXPECT_EQ(walk.dates.at(i), QFileInfo(walk.urls.at(i).toLocalFile()).lastModified());
    EXPECT_EQ(recorder.starts, 1);
    // Each real folder is reported once: the way back through sub/up adds neither a folder nor a
    // second copy of its files.
    EXPECT_EQ(recorder.folders, (QStringList{dir.path(), path(QStringLiteral("sub"))}));
    // When the first folder is reported it is number 1 of the 1 known so far; sub is found only by
    // reading it.
    EXPECT_EQ(recorder.progressCounts.front(), qMakePair(1, 1));
}

TEST_F(FileLoaderTest, DirectFilesAreTakenByNameAndOthersSkippedWithoutProgress)
{
    makeFile(QStringLiteral("clip.MXF"), 1);
    makeFile(QStringLiteral("clip.mxf.bak"), 2);
    makeFile(QStringLiteral(".x.mxf"), 3);
    MXFFileLoader loader;
    Recorder recorder(loader);
    const QList<QUrl> given{url(QStringLiteral("clip.MXF")), url(QStringLiteral("clip.mxf.bak")),
                            url(QStringLiteral(".x.mxf")), url(QStringLiteral("missing.mxf")),
                            QUrl(QStringLiteral("https://example.org/remote.mxf"))};
    // Static because the handler must convert to a plain function pointer, which a lambda with
    // captures cannot do. It is cleared next since it outlives a single run of the test.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                logged.append(text);
        });
    loader.getMXXFileList(given);
    // The result is kept and asserted only after the old handler is back: a failed ASSERT leaves
    // the test at once and would leave this handler installed.
    const bool walked = recorder.waitForWalks(1);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(walked);
    // Entries 0 and 2 of the request. The hidden .x.mxf is taken when named directly, although a
    // folder walk passes over it.
    EXPECT_EQ(recorder.walks.front().urls, (QList<QUrl>{given.at(0), given.at(2)}));
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_TRUE(recorder.folders.isEmpty());
    // A file asked for that does not exist or is no MXF file is named in the log with why, not
    // dropped without a word.
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Not listed, not an MXF file (its name does not end in .mxf): ") +
                                       path(QStringLiteral("clip.mxf.bak")),
                                   QStringLiteral("Not found, not listed: ") + path(QStringLiteral("missing.mxf"))}));
}

TEST_F(FileLoaderTest, AnEmptyRequestStartsNothing)
{
    MXFFileLoader loader;
    Recorder recorder(loader);
    loader.getMXXFileList({});
    // Delivers any signal already queued, so that the zero counts below are not just undelivered
    // signals.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_TRUE(recorder.walks.empty());
}

TEST_F(FileLoaderTest, CancelDropsTheResults)
{
    for (int i = 0; i < 20; ++i)
        makeFile(QStringLiteral("f%1/clip.mxf").arg(i), 1);
    MXFFileLoader loader;
    Recorder recorder(loader);
    // Cancel from inside the walk, as soon as it opens its first folder.
    QObject::connect(&loader, &MXFFileLoader::getListProgress, &loader, [&loader] { loader.loadCancelled(); },
                     Qt::DirectConnection);
    loader.getMXXFileList({QUrl::fromLocalFile(dir.path())});
    // A cancelled walk still reports its completion, with empty lists, so a caller that waits for
    // the end does not hang.
    ASSERT_TRUE(recorder.waitForWalks(1));
    EXPECT_TRUE(recorder.walks.front().urls.isEmpty());
    EXPECT_TRUE(recorder.walks.front().sizes.isEmpty());
    // There are 21 folders, the root and f0 to f19. The cancel comes while the first is being
    // reported, so none of the others is opened.
    EXPECT_EQ(recorder.folders.size(), 1);

    // The next request walks again.
    QObject::disconnect(&loader, &MXFFileLoader::getListProgress, &loader, nullptr);
    loader.getMXXFileList({url(QStringLiteral("f3/clip.mxf"))});
    ASSERT_TRUE(recorder.waitForWalks(2));
    // The cancel applied to the walk it interrupted and does not carry over to a later request.
    EXPECT_EQ(recorder.walks.at(1).urls, QList<QUrl>{url(QStringLiteral("f3/clip.mxf"))});
}

TEST_F(FileLoaderTest, RequestsWhileAWalkFinishesAreWalkedToo)
{
    makeFile(QStringLiteral("first.mxf"), 1);
    makeFile(QStringLiteral("late.mxf"), 2);
    MXFFileLoader loader;
    Recorder recorder(loader);
    // Hand in more URLs in the instant after the walk has found its queue empty.
    std::atomic<int> completions{0};
    // The direct connection runs this on the walk thread while the completion is being signalled,
    // which is the moment a late request could be lost. Only the first completion asks for more;
    // otherwise each walk would start another without end.
    QObject::connect(
        &loader, &MXFFileLoader::getListComplete, &loader,
        [&] {
            if (completions++ == 0)
                loader.getMXXFileList({url(QStringLiteral("late.mxf"))});
        },
        Qt::DirectConnection);
    loader.getMXXFileList({url(QStringLiteral("first.mxf"))});
    ASSERT_TRUE(recorder.waitForWalks(2));
    EXPECT_EQ(recorder.walks.at(0).urls, QList<QUrl>{url(QStringLiteral("first.mxf"))});
    EXPECT_EQ(recorder.walks.at(1).urls, QList<QUrl>{url(QStringLiteral("late.mxf"))});
    // The late file gets a walk of its own, with its own start signal, and is not added to the
    // finished one.
    EXPECT_EQ(recorder.starts, 2);
}

TEST_F(FileLoaderTest, PathHelpers)
{
    makeFile(QStringLiteral("real/clip.mxf"), 1);
    makeLink(path(QStringLiteral("real")), QStringLiteral("alias"));
    const QString real = QDir(path(QStringLiteral("real"))).canonicalPath();
    // The link is resolved: the file is asked for through alias and the answer is the folder real.
    EXPECT_EQ(MXFFileLoader::getFilePath(url(QStringLiteral("alias/clip.mxf"))), real);
    // Only the folder has to exist, not the file. When the folder is missing, as in the next line,
    // the result is empty.
    EXPECT_EQ(MXFFileLoader::getFilePath(url(QStringLiteral("alias/not-yet.mxf"))), real);
    EXPECT_EQ(MXFFileLoader::getFilePath(url(QStringLiteral("gone/clip.mxf"))), QString());

    // The characters that would end or alter the path in a URL are encoded, # as %23, % as %25 and
    // ? as %3F, while spaces and Chinese characters stay readable.
    EXPECT_EQ(MXFFileLoader::getUrlComponent(QStringLiteral("/v/my clip#2.mxf")), QStringLiteral("/v/my clip%232.mxf"));
    EXPECT_EQ(MXFFileLoader::getUrlComponent(QString::fromUtf8("/v/素材 100%?.mxf")),
              QString::fromUtf8("/v/素材 100%25%3F.mxf"));
}

// Names that do not decode in the locale's encoding (Latin-1 bytes under UTF-8) are listed like
// any other, in a folder, as a folder, and named directly, with URLs that give their bytes back.
TEST_F(FileLoaderTest, NamesThatDoNotDecodeAreListedByTheirBytes)
{
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray latin1File = root + "/b\xE4" "d.mxf";
    const QByteArray latin1Folder = root + "/f\xE4" "lder";
    makeFile(QStringLiteral("good.mxf"), 1);
    // The contents are one, two and three bytes long for the three listed files, so the sizes 1, 2
    // and 3 tell them apart. The .mov file has such a name too, but must not be listed.
    ASSERT_TRUE(testsupport::makeFileAt(latin1File, "xx"));
    ASSERT_TRUE(testsupport::makeFolderAt(latin1Folder));
    ASSERT_TRUE(testsupport::makeFileAt(latin1Folder + "/c.mxf", "xxx"));
    ASSERT_TRUE(testsupport::makeFileAt(root + "/other\xE4" ".mov"));

    struct Row {
        const char* name;
        QList<QUrl> given;
        std::map<QByteArray, quint64> listed; // path and size
        QStringList folders;
    } const rows[] = {
        {"a folder holding one beside a good file", {QUrl::fromLocalFile(dir.path())},
         {{root + "/good.mxf", 1}, {latin1File, 2}, {latin1Folder + "/c.mxf", 3}},
         {dir.path(), dir.path() + QStringLiteral("/f\\xE4lder")}},
        {"the file named directly", {localpath::toUrl(latin1File)}, {{latin1File, 2}}, {}},
        {"the folder named directly", {localpath::toUrl(latin1Folder)}, {{latin1Folder + "/c.mxf", 3}},
         {dir.path() + QStringLiteral("/f\\xE4lder")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new loader and recorder for each row, so that walks.front() and the folders belong to
        // this request alone.
        MXFFileLoader loader;
        Recorder recorder(loader);
        loader.getMXXFileList(row.given);
        ASSERT_TRUE(recorder.waitForWalks(1));
        const Walk& walk = recorder.walks.front();
        std::map<QByteArray, quint64> listed;
        for (int i = 0; i < walk.urls.size(); ++i)
            listed[localpath::fromUrl(walk.urls.at(i))] = walk.sizes.at(i);
        EXPECT_EQ(listed, row.listed);
        // Folders are reported in readable form, with the byte E4 written as \xE4. A file named
        // directly opens no folder and reports none.
        EXPECT_EQ(recorder.folders, row.folders);
    }
    EXPECT_EQ(MXFFileLoader::getFilePath(localpath::toUrl(latin1Folder + "/c.mxf")),
              QDir(dir.path()).canonicalPath() + QStringLiteral("/f\\xE4lder"));
}

// The warnings of the loader's walk thread, while it lives.
class WarningRecorder {
public:
    // The handler is process-wide, so it takes messages from the walk thread as well as from the
    // test thread. The previous one is kept in order to be put back.
    WarningRecorder() : previous_(qInstallMessageHandler(&WarningRecorder::record)) {}
    ~WarningRecorder() { qInstallMessageHandler(previous_); }
    // A copy would put the previous handler back a second time when it is destroyed, so copying is
    // ruled out.
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    static QStringList warnings()
    {
        std::lock_guard<std::mutex> guard(lock());
        // The copy for the caller is made while the lock is still held, so the walk thread cannot
        // append during it.
        return recorded();
    }

private:
    // Static, since a message handler is a plain function without an object. Messages of other
    // types are dropped, not passed on to the previous handler.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> guard(lock());
        if (type == QtWarningMsg)
            recorded().append(text);
    }
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    // To be called with the lock held. The list lives as long as the process and is not emptied
    // when a recorder ends, so a later recorder would still see the earlier warnings.
    static QStringList& recorded()
    {
        static QStringList list;
        return list;
    }

    QtMessageHandler previous_;
};

// A FIFO named by itself is skipped with a warning (a check would wait on its open for good); one
// inside a folder is not listed.
TEST_F(FileLoaderTest, AFifoIsSkippedWithAWarning)
{
    makeFile(QStringLiteral("clip.mxf"), 1);
    QDir().mkpath(path(QStringLiteral("sub")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.mxf"))).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("sub/inner.mxf"))).constData(), 0600), 0);
    // Declared before the loader and so destroyed after it: the handler stays in place until the
    // loader is gone.
    WarningRecorder warnings;
    MXFFileLoader loader;
    Recorder recorder(loader);
    loader.getMXXFileList({url(QStringLiteral("fifo.mxf")), url(QStringLiteral("clip.mxf")), url(QStringLiteral("sub"))});
    ASSERT_TRUE(recorder.waitForWalks(1));
    EXPECT_EQ(recorder.walks.front().urls, QList<QUrl>{url(QStringLiteral("clip.mxf"))});
    // One warning for two FIFOs: the one inside sub is passed over silently, because nobody asked
    // for it by name.
    EXPECT_EQ(WarningRecorder::warnings(),
              QStringList{QStringLiteral("Skipped, not a regular file: ") + path(QStringLiteral("fifo.mxf"))});
}

} // namespace
