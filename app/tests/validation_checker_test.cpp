// The program's worker with the linked checker library: an MXF file that ffmpeg writes is
// checked and stored in the history with its messages and detailed log.
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "check/VantrelValidator.h"
#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"
#include "TestSupport.h"

namespace {

// A QSqlQuery built from a text alone runs on Qt's default connection. -1 stands for a query that
// failed or gave no row, so it cannot be taken for a count of 0.
int count(const QString& sql)
{
    QSqlQuery query(sql);
    return query.next() ? query.value(0).toInt() : -1;
}

TEST(ValidationCheckerTest, AnFfmpegFileIsCheckedAndStored)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir storage;
    ASSERT_TRUE(storage.isValid());
    const QString file = storage.filePath(QStringLiteral("clip.mxf"));
    QProcess encoder;
    // One second of a generated 1920x1080 picture at 25 frames, so the test needs no input file.
    encoder.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25", "-t", "1", "-c:v",
                           "mpeg2video", "-b:v", "50M", "-threads", "1", "-f", "mxf", file});
    ASSERT_TRUE(encoder.waitForFinished(60000));
    ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();

    // The path is static, so it is set before the database object exists and put back to empty at
    // the end for the tests that follow.
    VNTDatabase::setOfflineStoragePath(storage.path());
    VNTDatabase database;
    QStringList errors;
    QObject::connect(&database, &VNTDatabase::error, [&](const QString& text) { errors.append(text); });
    database.setDatabaseName(QStringLiteral("WQTHistory_DB"));
    database.loadDatabase();
    {
        // The inner block ends the worker before the database it points to, and before the errors
        // are checked, so errors from its shutdown count too.
        VantrelValidator worker;
        worker.setDatabase(&database);
        CheckListModel model;
        model.createFileList({QUrl::fromLocalFile(file)}, {quint64(QFileInfo(file).size())},
                             {QFileInfo(file).lastModified()}, false);
        ASSERT_TRUE(worker.addAllFiles(&model));
        const CheckListModelItem* row = model.get(0);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !worker.isRunning() && row->getResultStatus() >= QCheckResult::CR_Aborted; }, 120000));
        // Anything above CR_Aborted is a verdict. Which one is left open, as it depends on what
        // the checker finds in ffmpeg's file.
        EXPECT_GT(row->getResultStatus(), QCheckResult::CR_Aborted) << row->getDetailedMessages().toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CheckResults")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ResultsList")), row->getMessages()->getCount());
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM DetailedMessageList")), 1);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    VNTDatabase::setOfflineStoragePath(QString());
}

} // namespace
