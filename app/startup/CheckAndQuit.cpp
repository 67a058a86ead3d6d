// The unattended start: check the command line's files, then quit.
#include "startup/CheckAndQuit.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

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
            if (std::exchange(shown, true))
                return;
            say(QStringLiteral("main window shown"));
            finishWhenDone();
        },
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
        say(QStringLiteral("checked %1: %2")
                .arg(localpath::readable(localpath::fromUrl(row->getUrl())), QString::fromLatin1(name ? name : "?")));
    }
    say(QStringLiteral("check finished"));
    QCoreApplication::exit(0);
}

void CheckAndQuit::fail(const char* reason)
{
    say(QString::fromLatin1(reason));
    QCoreApplication::exit(1);
}

} // namespace program
