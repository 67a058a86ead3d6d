// Tests of the single instance: the request block, the poll, and real processes that start
// after each other and after a killed first instance.
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <vector>

#include "startup/SingleAppInstance.h"
#include "TestSupport.h"

namespace {

// One key per build tree, so parallel test runs of other trees and a user's running program
// are never disturbed; a block left by an interrupted run is taken over by the next one.
QString processTestKey()
{
    // Hashing the executable's path gives a short name of fixed length. The same binary gets the
    // same key on each run, and a binary at another path practically always gets another one.
    const QByteArray tree = QCryptographicHash::hash(QCoreApplication::applicationFilePath().toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("vantrelapp_tests instance ") + QString::fromLatin1(tree);
}

// Needed after a killed process: on Unix a shared memory segment can outlive the processes that
// used it. Attaching and then detaching makes this process the last user, and the last detach
// releases the segment. If there is no block, attach fails and nothing happens.
void removeBlock(const QString& key)
{
    QSharedMemory block(key);
    if (block.attach())
        block.detach();
}

TEST(SingleAppInstanceBlockTest, RequestsRoundTripWithinTheBlock)
{
    // The length is chosen for the two size rows below. With 48 bytes, the flag, "/d", this
    // argument and "x" with their NULs take 47, which leaves the one byte that ends the list; "y"
    // is then dropped.
    const QString longArgument(40, QLatin1Char('a'));
    struct Row {
        const char* name;
        std::size_t size;
        QString directory;
        QStringList arguments;
        InstanceRequest expected;
    } const rows[] = {
        {"all fit", 64, "/home/u", {"/opt/VantrelApp", "clip.mxf"}, {"/home/u", {"/opt/VantrelApp", "clip.mxf"}}},
        {"non-ASCII", 64, QString::fromUtf8("/ホーム"), {"p", QString::fromUtf8("素材.mxf")},
         {QString::fromUtf8("/ホーム"), {"p", QString::fromUtf8("素材.mxf")}}},
        // 1 flag + "/d\0" (3) + 40 + 1 = 45 bytes used; "x" needs 1 + 2 more, 48 > 47.
        {"the first argument that does not fit ends the list", 47, "/d", {longArgument, "x", "y"}, {"/d", {longArgument}}},
        {"exactly fits", 48, "/d", {longArgument, "x", "y"}, {"/d", {longArgument, "x"}}},
        {"an empty argument ends the list", 64, "/d", {"p", "", "q"}, {"/d", {"p"}}},
        {"directory too long", 8, "/a/long/directory", {"p"}, {"", {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The filler is not zero, so each NUL that readRequest relies on must come from
        // writeRequest. A zeroed block would hide a missing terminator.
        std::vector<char> block(row.size, '\x7f');
        SingleAppInstance::writeRequest(block.data(), block.size(), row.directory, row.arguments);
        const InstanceRequest read = SingleAppInstance::readRequest(block.data(), block.size());
        EXPECT_EQ(read.currentDirectory, row.expected.currentDirectory);
        EXPECT_EQ(read.arguments, row.expected.arguments);
    }
}

TEST(SingleAppInstanceBlockTest, ANewerRequestOverwritesAnOlderOne)
{
    std::vector<char> block(128, '\0');
    SingleAppInstance::writeRequest(block.data(), block.size(), QStringLiteral("/first/dir"),
                                    {QStringLiteral("p"), QStringLiteral("a.mxf"), QStringLiteral("b.mxf")});
    // The shorter request must also end its own list. The flag, "/s" and "p" with their NULs fill
    // bytes 0 to 5, and byte 6 still holds the "t" of "/first/dir". Without a new end mark there,
    // "t/dir" and the old arguments would be read as further arguments.
    SingleAppInstance::writeRequest(block.data(), block.size(), QStringLiteral("/s"), {QStringLiteral("p")});
    const InstanceRequest read = SingleAppInstance::readRequest(block.data(), block.size());
    EXPECT_EQ(read.currentDirectory, QStringLiteral("/s"));
    EXPECT_EQ(read.arguments, QStringList{QStringLiteral("p")});
}

// Each vector is exactly as long as its bytes, so the size passed in is the only thing that stops
// the reader. A string counts only if its NUL lies inside the block: in the second row "a" is kept
// and "bc" is dropped.
TEST(SingleAppInstanceBlockTest, ReadingAHostileBlockStaysInside)
{
    struct Row {
        const char* name;
        std::vector<char> bytes;
        InstanceRequest expected;
    } const rows[] = {
        {"no NUL after the directory", {1, '/', 'd'}, {"", {}}},
        {"no NUL after an argument", {1, '/', 0, 'a', 0, 'b', 'c'}, {"/", {"a"}}},
        {"only the flag", {1}, {"", {}}},
        {"invalid UTF-8 is replaced", {1, '/', 0, char(0xff), 0, 0}, {"/", {QString(QChar::ReplacementCharacter)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const InstanceRequest read = SingleAppInstance::readRequest(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(read.currentDirectory, row.expected.currentDirectory);
        EXPECT_EQ(read.arguments, row.expected.arguments);
    }
}

TEST(SingleAppInstanceTest, PollDeliversAPostedRequestOnceAndRefusesASecondObject)
{
    // A random key keeps this block apart from those of other runs, so the object below finds no
    // earlier instance.
    const QString key = QStringLiteral("vantrelapp_tests poll ") + QUuid::createUuid().toString(QUuid::Id128);
    SingleAppInstance instance(key, nullptr);
    EXPECT_THROW(SingleAppInstance(key, nullptr), std::runtime_error);
    QSignalSpy spy(&instance, &SingleAppInstance::additionalInstanceStarted);

    // This second attachment plays the part of a later start, which lets the test post a request
    // without another process.
    QSharedMemory later(key);
    ASSERT_TRUE(later.attach());
    ASSERT_EQ(later.size(), SingleAppInstance::blockSize);
    // The flag and the request are written under one lock, so a reader that takes the same lock
    // cannot see the flag set before the text is complete.
    ASSERT_TRUE(later.lock());
    char* block = static_cast<char*>(later.data());
    block[0] = 1;
    SingleAppInstance::writeRequest(block, static_cast<std::size_t>(later.size()), QStringLiteral("/work"),
                                    {QStringLiteral("VantrelApp"), QStringLiteral("rel/clip.mxf")});
    later.unlock();

    ASSERT_TRUE(testsupport::waitUntil([&] { return spy.count() > 0; }));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("/work"));
    EXPECT_EQ(spy.at(0).at(1).toStringList(), (QStringList{"VantrelApp", "rel/clip.mxf"}));
    // The flag is read under the lock too, and before detach, after which the block pointer is no
    // longer valid.
    ASSERT_TRUE(later.lock());
    EXPECT_EQ(block[0], 0) << "the request was taken";
    later.unlock();
    later.detach();
}

// A later start hands its command line over and ends with 0; one that was to check its files and quit
// checked nothing, and says so with exit code 1.
TEST(SingleAppInstanceTest, LaterStartHandsOverAndAKilledFirstInstanceIsReplaced)
{
    const QString key = processTestKey();
    QTemporaryDir workDir;
    ASSERT_TRUE(workDir.isValid());

    // The first probe must have reported FIRST before any other starts; otherwise either process
    // could win the key.
    const auto first = testsupport::startProbe({QStringLiteral("--probe-instance"), key});
    ASSERT_EQ(testsupport::readProbeLine(*first), QStringLiteral("FIRST"));

    struct Row {
        const char* name;
        const char* checkAndQuit; // VNT_CHECK_AND_QUIT, or unset
        int exitCode;
        QByteArray output;
    } const rows[] = {
        {"interactive", nullptr, 0, {}},
        {"check and quit", "1", 1,
         "VantrelApp: another instance of the program runs (same user, same temporary folder): the files were "
         "handed to it, none was checked here\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A value inherited from the shell that runs the tests would otherwise leak into the
        // interactive row, which needs the variable unset.
        environment.remove(QStringLiteral("VNT_CHECK_AND_QUIT"));
        if (row.checkAndQuit)
            environment.insert(QStringLiteral("VNT_CHECK_AND_QUIT"), QString::fromLatin1(row.checkAndQuit));
        const auto later = testsupport::startProbe(
            {QStringLiteral("--probe-instance"), key, QStringLiteral("rel/a.mxf"), QStringLiteral("/abs/b.mxf")},
            workDir.path(), environment);
        ASSERT_TRUE(testsupport::waitForEnd(*later));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), row.exitCode);
        // The comparison is exact, so a probe that became first would fail here by printing FIRST.
        EXPECT_EQ(later->readAllStandardOutput(), row.output) << "a later start never becomes first";

        // The first probe prints each request it receives as one line of JSON. The directory is
        // compared in canonical form because the temporary path may contain symbolic links.
        const QJsonObject request = QJsonDocument::fromJson(testsupport::readProbeLine(*first).toUtf8()).object();
        EXPECT_EQ(request.value("dir").toString(), QDir(workDir.path()).canonicalPath());
        const QStringList arguments = request.value("args").toVariant().toStringList();
        // Five is the program path plus the four arguments passed above. The path depends on the
        // build, so only the rest is compared; "rel/a.mxf" must arrive still relative, next to the
        // directory it belongs to.
        ASSERT_EQ(arguments.size(), 5);
        EXPECT_EQ(arguments.mid(1), (QStringList{"--probe-instance", key, "rel/a.mxf", "/abs/b.mxf"}));
    }

    first->kill(); // SIGKILL: nothing is released
    // The killed process must be gone before the next start, or it could still count as the
    // running instance.
    ASSERT_TRUE(testsupport::waitForEnd(*first));

    const auto next = testsupport::startProbe({QStringLiteral("--probe-instance"), key});
    EXPECT_EQ(testsupport::readProbeLine(*next), QStringLiteral("FIRST"));
    next->kill();
    // Waiting matters for the cleanup: the detach in removeBlock releases the block only when no
    // other process is still attached.
    testsupport::waitForEnd(*next);
    removeBlock(key);
}

} // namespace
