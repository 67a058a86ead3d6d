// Helpers of the program's tests: waiting on the event loop, model contract checks and the
// child-process probes that exercise start-up and the single instance.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace testsupport {

// The bound of a wait for something that is bound to happen: far above its slowest run on a slow,
// busy machine, so that it ends only a test (or probe) that would otherwise block.
constexpr int kHangGuardMs = 300000;

// Runs the event loop until condition holds or timeoutMs passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kHangGuardMs);

// Aborts the test run on any breach of the item-model contract.
std::unique_ptr<QAbstractItemModelTester> checkContract(QAbstractItemModel* model);

// Probes run in a child process of the test binary, selected by the first argument:
//   --probe-instance KEY [ARGS...]   a SingleAppInstance under KEY; prints "FIRST" once it owns
//                                    the block and one JSON line per request it receives
//   --probe-application [ARGS...]    the application object and the main window, with ARGS as
//                                    its command line; prints what reaches the window
//   --probe-listing [ARGS...]        the application object and the main window, with ARGS as
//                                    its command line; prints "LISTED <rows>" once the check list
//                                    holds a row per argument (or after kHangGuardMs), then
//                                    "ROW <file name> IN <folder>" for each row
//   --probe-unattended [ARGS...]     the unattended start (check the files, then quit) with ARGS as
//                                    its command line, the file loader ending each walk before its
//                                    request returns; prints the start's lines, ends with its code
//   --probe-main-window [--opengl]  the main window as main shows it (with --opengl the backend
//                                    stays OpenGL whatever the platform offers); prints "BACKEND
//                                    <name>", "SHOWN <visible>", "FRAME" for each of the first two
//                                    frames (then closes the window) and "WARNING <text>" per warning
//   --probe-qml-load [ROOT]          the main window and every other QML file under ROOT (the
//                                    resources by default) with the program's types and context
//                                    properties; prints "FILE <path>" per file loaded, "WARNING
//                                    <text>" per warning, and "END"
// Returns the probe's exit code, or nothing when the arguments name no probe.
std::optional<int> runProbe(int argc, char** argv);

// Starts the test binary as a probe; output is read line by line from standard output.
std::unique_ptr<QProcess> startProbe(const QStringList& arguments, const QString& workingDirectory = QString(),
                                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Waits (bounded) for the next line of the probe's standard output; empty on timeout or end.
QString readProbeLine(QProcess& probe, int timeoutMs = kHangGuardMs);

// Waits (bounded) for the probe to end; true once it has ended.
bool waitForEnd(QProcess& probe, int timeoutMs = kHangGuardMs);

// Starts program with arguments given as bytes, which need not decode in the locale's encoding
// (QProcess would pass them decoded and encoded again, with replacement characters).
std::unique_ptr<QProcess> startWithByteArguments(const QString& program, const QList<QByteArray>& arguments,
                                                 const QString& workingDirectory,
                                                 const QProcessEnvironment& environment);

// A file (with content) or a folder at a path given as bytes; false when it cannot be made.
bool makeFileAt(const QByteArray& path, const QByteArray& content = QByteArray());
bool makeFolderAt(const QByteArray& path);

// Removes the tree at an absolute path when it goes: QTemporaryDir leaves behind the names that do
// not decode in the locale's encoding. Declare it after the QTemporaryDir.
class TreeRemover {
public:
    explicit TreeRemover(QByteArray path) : path(std::move(path)) {}
    ~TreeRemover();
    TreeRemover(const TreeRemover&) = delete;
    TreeRemover& operator=(const TreeRemover&) = delete;

private:
    QByteArray path;
};

} // namespace testsupport
