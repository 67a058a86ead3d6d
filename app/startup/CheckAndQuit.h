// The unattended start that CI runs: with VNT_CHECK_AND_QUIT=1 the program checks the files of its
// command line as soon as they are listed and quits when the check has ended.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class CheckListModelItem;
class MXFFileLoader;
class QQuickWindow;
class VantrelValidator;

namespace program {

// true exactly when VNT_CHECK_AND_QUIT is "1".
[[nodiscard]] bool checkAndQuitRequested();

// The exit code of a start that found another instance running and handed it its command line
// (handedOver), or could not reach it: 0, but 1 when the check-and-quit start was asked for, which
// then checked nothing; that start first prints a line on standard output saying so.
[[nodiscard]] int exitCodeAfterHandOver(bool handedOver);

// Watches the main window: prints "VantrelApp: main window shown" on standard output after its
// first frame; starts the check (the window's checkFiles) whenever a file list arrives and no check
// runs; prints "VantrelApp: " and the loader's line for each path it did not list, and why; once the
// check has ended prints "VantrelApp: checked <path>: <result>" for each file checked (bytes of the
// path that do not decode shown as \xHH; for an essence file of a clip on a clip volume, in
// parentheses that it is a part of that clip) and "VantrelApp: check finished", and ends the event
// loop with 0. When the window holds no loader and validator, the command line names no file, or a
// list arrives that gives nothing to check, it prints why and ends the event loop with 1.
class CheckAndQuit : public QObject {
    Q_OBJECT
public:
    explicit CheckAndQuit(QQuickWindow& window);

private:
    void listed();
    void startCheck();
    void runningChanged();
    [[nodiscard]] bool busy() const;
    void finishWhenDone();
    void fail(const char* reason);

    QQuickWindow& window;
    VantrelValidator* validator = nullptr;
    bool shown = false;
    bool ended = false; // set when the start has said why it ends
    bool listedWhileBusy = false;
    QList<QPointer<CheckListModelItem>> checkedRows;
};

} // namespace program
