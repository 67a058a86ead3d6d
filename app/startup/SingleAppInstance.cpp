// One instance per user: the shared-memory block, the later start's request and the poll.
#include "startup/SingleAppInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSharedMemory>
#include <QTimerEvent>
#include <QWindow>
#include <QtDebug>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "startup/CheckAndQuit.h"

namespace {

constexpr int pollIntervalMs = 1000;

// An instance killed by a signal that cannot be caught leaves its block behind with no process
// attached, and the block would make the next start post its request to nobody and exit. Qt
// removes a block when its last process detaches, so attaching and detaching once removes such
// a block and leaves the block of a running instance alone.
void clearStaleBlock(const QString& key)
{
    QSharedMemory stale(key);
    if (stale.attach(QSharedMemory::ReadOnly))
        stale.detach();
}

} // namespace

std::unique_ptr<QSharedMemory> SingleAppInstance::sharedMemory;

SingleAppInstance::SingleAppInstance(QObject* parent) : SingleAppInstance(defaultKey(), parent) {}

SingleAppInstance::SingleAppInstance(const QString& key, QObject* parent) : QObject(parent)
{
    if (sharedMemory)
        throw std::runtime_error("Error: using mulitple SingleAppInstance instances");

    clearStaleBlock(key);
    sharedMemory = std::make_unique<QSharedMemory>(key);
    if (sharedMemory->create(blockSize, QSharedMemory::ReadWrite)) {
        crashHandler();
        if (sharedMemory->lock()) {
            static_cast<char*>(sharedMemory->data())[0] = 0;
            sharedMemory->unlock();
        }
        startTimer(pollIntervalMs, Qt::CoarseTimer);
        return;
    }

    // Another instance runs: hand the command line over and end.
    bool handedOver = false;
    if (sharedMemory->attach(QSharedMemory::ReadWrite) && sharedMemory->lock()) {
        char* block = static_cast<char*>(sharedMemory->data());
        block[0] = 1;
        writeRequest(block, static_cast<std::size_t>(sharedMemory->size()), QDir::currentPath(),
                     QCoreApplication::arguments());
        sharedMemory->unlock();
        handedOver = true;
    } else {
        qWarning() << "Cannot reach the running instance:" << sharedMemory->errorString();
    }
    sharedMemory->detach();
    std::exit(program::exitCodeAfterHandOver(handedOver));
}

SingleAppInstance::~SingleAppInstance()
{
    sharedMemory.reset();
}

QString SingleAppInstance::defaultKey()
{
    return QStringLiteral("Tamo Dravik/Zorv Vantrel %1").arg(::getuid());
}

void SingleAppInstance::focusWindowOnAdditionalInstanceStarted(QGuiApplication& application)
{
    connect(this, &SingleAppInstance::additionalInstanceStarted, this, [this] {
        if (!focusWindow)
            return;
        focusWindow->setWindowStates(focusWindow->windowStates() & ~Qt::WindowMinimized);
        focusWindow->raise();
    });
    connect(&application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window)
            focusWindow = window;
    });
}

void SingleAppInstance::crashHandler()
{
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGINT, SIGTERM})
        std::signal(signal, &SingleAppInstance::terminate);
}

// Only async-signal-safe calls: the block of a dead instance is removed by the next start.
void SingleAppInstance::terminate(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SingleAppInstance::writeRequest(char* block, std::size_t size, const QString& currentDirectory,
                                     const QStringList& arguments)
{
    std::size_t offset = 1;
    // A string needs room for its NUL and for the empty string that ends the list.
    const auto put = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        const auto length = static_cast<std::size_t>(utf8.size());
        if (offset >= size || length + 2 > size - offset)
            return false;
        std::memcpy(block + offset, utf8.constData(), length);
        block[offset + length] = '\0';
        offset += length + 1;
        return true;
    };
    if (put(currentDirectory)) {
        for (const QString& argument : arguments) {
            if (!put(argument))
                break;
        }
    } else {
        // An empty directory, so nothing an earlier request left behind reads as arguments.
        put(QString());
    }
    if (offset < size)
        block[offset] = '\0';
}

InstanceRequest SingleAppInstance::readRequest(const char* block, std::size_t size)
{
    std::size_t offset = 1;
    // A string without a NUL before the end of the block reads as empty.
    const auto next = [&]() -> QString {
        if (offset >= size)
            return {};
        const char* start = block + offset;
        const void* end = std::memchr(start, '\0', size - offset);
        if (!end) {
            offset = size;
            return {};
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - start);
        offset += length + 1;
        return QString::fromUtf8(start, static_cast<int>(length));
    };

    InstanceRequest request;
    request.currentDirectory = next();
    while (offset < size && block[offset] != '\0') {
        const QString argument = next();
        if (argument.isEmpty())
            break;
        request.arguments.append(argument);
    }
    return request;
}

void SingleAppInstance::timerEvent(QTimerEvent* /*event*/)
{
    if (!sharedMemory || !sharedMemory->lock())
        return;
    char* block = static_cast<char*>(sharedMemory->data());
    const bool waiting = (block[0] & 1) != 0;
    InstanceRequest request;
    if (waiting) {
        request = readRequest(block, static_cast<std::size_t>(sharedMemory->size()));
        block[0] = 0;
    }
    // The handlers open files and raise windows; the block is not held while they run.
    sharedMemory->unlock();
    if (waiting)
        emit additionalInstanceStarted(request.currentDirectory, request.arguments);
}
