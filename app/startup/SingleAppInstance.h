// Keeps one instance of the program per user: a later start hands its working directory and
// command line to the running instance through a shared-memory block and ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>

class QGuiApplication;
class QSharedMemory;
class QWindow;

// One request in the block: byte 0 is the request flag; from byte 1 NUL-terminated UTF-8
// strings (working directory, then each argument) end with an empty string.
struct InstanceRequest {
    QString currentDirectory;
    QStringList arguments;
};

class SingleAppInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int blockSize = 16385;

    // Either makes this process the first instance, or posts the request to the running one and
    // ends the process with program::exitCodeAfterHandOver. Throws std::runtime_error for a second
    // object in one process.
    explicit SingleAppInstance(QObject* parent = nullptr);
    // The same under another block key; lets tests run apart from a user's instance.
    SingleAppInstance(const QString& key, QObject* parent);
    // Releases the block.
    ~SingleAppInstance() override;

    // The key of the program's block; per user, so one user's instance cannot stop another's start.
    [[nodiscard]] static QString defaultKey();

    // Makes every request bring the window that last had the focus forward.
    void focusWindowOnAdditionalInstanceStarted(QGuiApplication& application);

    // Installs terminate for SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGINT and SIGTERM.
    static void crashHandler();
    static void terminate(int signal);

    // Writes a request into a block of the given size: the directory and the arguments that
    // fit, in order; the first that does not fit ends the list. Leaves byte 0 alone.
    static void writeRequest(char* block, std::size_t size, const QString& currentDirectory,
                             const QStringList& arguments);
    // Reads the request of a block of the given size; never reads past its end.
    [[nodiscard]] static InstanceRequest readRequest(const char* block, std::size_t size);

signals:
    void additionalInstanceStarted(const QString& currentDirectory, const QStringList& arguments);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    static std::unique_ptr<QSharedMemory> sharedMemory;
    QPointer<QWindow> focusWindow; // cleared when the window is destroyed
};
