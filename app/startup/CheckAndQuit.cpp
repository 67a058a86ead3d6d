// The unattended start: check the command line's files, then quit.
#include "startup/CheckAndQuit.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

#include <sys/stat.h>

#include "check/LocalPath.h"
#include "check/MXFFileLoader.h"
#include "check/VantrelValidator.h"
#include "models/CheckListModel.h"
#include "models/CheckListModelItem.h"
#include "models/QCheckResult.h"

namespace program {

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "VantrelApp: %s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Of a file that is an essence file of a clip on a clip volume (<volume>/KESTO/CLPR/<clip>/<file>,
// the volume's KESTO holding its index), what it is: a part of that clip, which the check does not
// take as a file to be recorded; empty for every other file.
QString clipVolumePart(const QByteArray& path)
{
    const QList<QByteArray> parts = path.split('/');
    const int count = parts.size();
    if (count < 5 || parts.at(count - 3) != "CLPR" || parts.at(count - 4) != "KESTO")
        return {};
    const QByteArray kesto = parts.mid(0, count - 3).join('/');
    struct stat status {};
    if (::stat((kesto + "/INDEX.XML").constData(), &status) != 0
        && ::stat((kesto + "/INDEX.BUP").constData(), &status) != 0)
        return {};
    const QByteArray volume = parts.mid(0, count - 4).join('/');
    return QStringLiteral(" (a part of clip %1 on the clip volume %2: the check takes an MXF file to be recorded, "
                          "not the essence files of a recorded clip)")
        .arg(localpath::readable(parts.at(count - 2)),
             localpath::readable(volume.isEmpty() ? QByteArray("/") : volume));
}

bool waitsForResult(const CheckListModelItem& row)
{
    return row.getResultStatus() == QCheckResult::CR_Queued || row.getResultStatus() == QCheckResult::CR_Checking;
}

} // namespace

bool checkAndQuitRequested()
{
    return qgetenv("VNT_CHECK_AND_QUIT") == "1";
}

int exitCodeAfterHandOver(bool handedOver)
{
    if (!checkAndQuitRequested())
        return 0;
    say(handedOver ? QStringLiteral("another instance of the program runs (same user, same temporary folder): "
                                    "the files were handed to it, none was checked here")
                   : QStringLiteral("another instance of the program runs (same user, same temporary folder) and "
                                    "cannot be reached: no file was checked"));
    return 1;
}

CheckAndQuit::CheckAndQuit(QQuickWindow& window) : window(window)
{
    const auto validators = window.findChildren<VantrelValidator*>();
    const auto loaders = window.findChildren<MXFFileLoader*>();
    if (validators.size() != 1 || loaders.size() != 1) {
        QTimer::singleShot(0, this, [this] { fail("the main window holds no file loader and validator"); });
        return;
    }
    validator = validators.constFirst();
    // No list would ever arrive.
    if (QCoreApplication::arguments().size() < 2) {
        QTimer::singleShot(0, this, [this] { fail("nothing to check: the command line named no file"); });
        return;
    }

    // Queued: the scene graph may draw on a thread of its own.
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Once the start has said why it ends, its line stays the last.
            if (ended || std::exchange(shown, true))
                return;
            say(QStringLiteral("main window shown"));
            finishWhenDone();
        },
        Qt::QueuedConnection);
    // Queued from the walk thread: a path of the command line not listed, and why, before the list.
    connect(loaders.constFirst(), &MXFFileLoader::notListed, this, [](const QString& line) { say(line); },
            Qt::QueuedConnection);
    // Queued from the walk thread, after the window's own handler has listed the files.
    connect(loaders.constFirst(), &MXFFileLoader::getListComplete, this, &CheckAndQuit::listed, Qt::QueuedConnection);
    // Queued from the worker thread, after the validator has shown the result of the last file.
    connect(validator, &VantrelValidator::runningChanged, this, &CheckAndQuit::runningChanged, Qt::QueuedConnection);
}

bool CheckAndQuit::busy() const
{
    return validator->isRunning() || std::any_of(checkedRows.cbegin(), checkedRows.cend(),
                                                 [](const auto& row) { return row && waitsForResult(*row); });
}

void CheckAndQuit::listed()
{
    if (busy())
        listedWhileBusy = true;
    else
        startCheck();
}

void CheckAndQuit::startCheck()
{
    QMetaObject::invokeMethod(&window, "checkFiles");
    bool started = false;
    for (auto* model : window.findChildren<CheckListModel*>()) {
        for (int row = 0; row < model->getCount(); ++row) {
            CheckListModelItem* item = model->get(row);
            if (waitsForResult(*item) && !checkedRows.contains(item)) {
                checkedRows.append(item);
                started = true;
            }
        }
    }
    if (!started)
        fail("nothing to check: no file of the command line was listed");
}

void CheckAndQuit::runningChanged()
{
    if (busy())
        return;
    if (std::exchange(listedWhileBusy, false))
        startCheck();
    else
        finishWhenDone();
}

void CheckAndQuit::finishWhenDone()
{
    if (!shown || checkedRows.isEmpty() || busy() || listedWhileBusy)
        return;
    const QMetaEnum names = QMetaEnum::fromType<QCheckResult::CheckResult>();
    for (const QPointer<CheckListModelItem>& row : qAsConst(checkedRows)) {
        if (!row)
            continue;
        const char* name = names.valueToKey(row->getResultStatus());
        const QByteArray path = localpath::fromUrl(row->getUrl());
        say(QStringLiteral("checked %1: %2%3")
                .arg(localpath::readable(path), QString::fromLatin1(name ? name : "?"), clipVolumePart(path)));
    }
    say(QStringLiteral("check finished"));
    QCoreApplication::exit(0);
}

void CheckAndQuit::fail(const char* reason)
{
    ended = true;
    say(QString::fromLatin1(reason));
    QCoreApplication::exit(1);
}

} // namespace program
