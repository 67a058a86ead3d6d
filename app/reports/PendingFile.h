// A file written beside its destination that takes the destination's place only when complete.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// Every write goes straight to the file and is checked; commit refuses a file any write of which
// failed. Where the file system can make one, the file has no name until commit (O_TMPFILE), so a
// failure or a kill leaves nothing behind. Elsewhere it is "<destination>.<8 hex digits>", removed
// unless committed (a kill leaves it).
//
// Commit links an unnamed file under the destination's name when nothing has that name; a
// destination that exists is replaced by linking the file under a fresh name and renaming that over
// the destination, as no call links a file over an existing name. A kill between those two calls,
// and only there, leaves the fresh name behind.
class PendingFile : public QIODevice {
public:
    // The steps of commit, in order.
    enum class Step {
        SyncFile,   // the written data reaches the disk
        Link,       // the file takes the destination's name
        SyncFolder, // the new name reaches the disk
    };

    struct Options {
        // Called before each step: tests stop a save there.
        std::function<void(Step)> beforeStep;
        // False: always a named file, as where unnamed files cannot be made.
        bool unnamed = true;
    };

    // Writes through a symbolic link to the file it names, as writing in place would; the file
    // keeps the permissions of the file it replaces. isOpen() is false when the folder cannot take
    // the file (after a debug line).
    PendingFile(const QString& destination, Options options);
    explicit PendingFile(const QString& destination);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Drops the file unless it was committed.
    ~PendingFile() override;

    // Whether the file has no name until commit.
    [[nodiscard]] bool isUnnamed() const { return unnamed; }
    // Whether a write or a seek has failed.
    [[nodiscard]] bool hasFailed() const { return failed; }

    // Puts the complete file in the destination's place; false (after a debug line) when a write
    // failed or a step fails, the destination then as it was and the file dropped.
    [[nodiscard]] bool commit();

    [[nodiscard]] bool isSequential() const override { return false; }
    bool seek(qint64 position) override;
    [[nodiscard]] qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void step(Step next) const;
    // Links the unnamed file under name in the folder; errno tells why not.
    [[nodiscard]] bool linkAs(const QByteArray& name) const;
    // A file name beside the target that nothing has yet: "<name>.<8 hex digits>".
    [[nodiscard]] QByteArray freshName() const;
    [[nodiscard]] bool placeFile();
    void drop();

    Options options;
    QString target;      // the destination, through a symbolic link
    QByteArray name;     // the target's name in its folder
    QByteArray pendingName; // the file's name while pending; empty for an unnamed file
    int folderFd = -1;
    int fd = -1;
    bool unnamed = false;
    bool failed = false;
    bool committed = false;
};
