// One writer at a time on a disc volume. Every update, recording, user-data write, lock, label, init
// and repair holds the volume's writer lock for its whole run: an exclusive advisory lock (flock) on
// the file writer in the volume's marker folder (.rvudf/writer), which the system drops when its
// holder's process ends, so a killed writer leaves no lock behind. Inside one process the lock
// belongs to the thread that took it: that thread takes it again at once (an update that runs a
// repair, a tool whose put is several calls, a recording's close), while other threads wait as
// other processes do; a hold may end on any thread. A second writer waits up to writerWait() for
// it, then is refused (kInUse) before it changes anything. A root on no disc volume, or a marker folder where the lock file cannot be
// opened as a regular file, takes only the process's lock: the driver refuses such a volume first.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "NALOKQE/KQEResult.h"

class VolumeWriterLock {
public:
    // Another writer holds the volume (translated to "Drive is busy").
    static constexpr KQE_RESULT kInUse = 0x87000003;
    // The file of the lock in the volume's marker folder.
    static constexpr const char* kLockFileName = "writer";

    // Takes the writer lock of the volume that holds root, waiting up to writerWait() for another
    // holder.
    explicit VolumeWriterLock(const std::wstring& root);
    ~VolumeWriterLock();
    VolumeWriterLock(const VolumeWriterLock&) = delete;
    VolumeWriterLock& operator=(const VolumeWriterLock&) = delete;

    // 0 when held (or when there is no lock file to take), kInUse when another writer kept it.
    KQE_RESULT result() const { return m_result; }

    // Whether a writer of another process holds the lock of the volume that holds root; takes no
    // lock that a writer would wait for long.
    static bool heldElsewhere(const std::wstring& root);
    // The longest wait for the lock: the environment variable VNT_WRITER_WAIT_MS (milliseconds, read
    // at each taking), else 5 seconds.
    static std::chrono::milliseconds writerWait();

    struct Entry;

private:
    Entry* m_entry = nullptr; // null when not held
    KQE_RESULT m_result = 0;
};
