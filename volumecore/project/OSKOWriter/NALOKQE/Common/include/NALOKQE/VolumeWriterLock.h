// One writer at a time on a disc volume. Every update, recording, user-data write, lock, label, init
// and repair is an operation that holds the volume's writer lock for its whole run: an exclusive
// advisory lock (flock) of the volume's marker folder (.rvudf) itself, opened without following a
// link, so that nothing a user puts in the folder stands in for it; the system drops it when its
// holder's process ends, so a killed writer leaves no lock behind.
//
// Inside one process the hold belongs to the operation that took it, never to a thread. The lock of
// a call (an update, a repair, a tool's command: a local of the call, ended on its thread) is joined
// by the locks that the calls it makes take on its thread while it stands, and by nothing else. A
// recording or a component recording is kept by its object across the host's calls and is joined by
// no call. Any other lock is a second writer: it waits up to writerWait() for another process's
// holder or for a call that runs on another thread of this process, and is refused at once (kInUse)
// by a recording, which only the host ends; its reason says what holds the volume. A user-data file
// open for writing (not joined to a call) keeps other processes out and waits for this process's
// operations as a second writer, but goes beside the calls and the other user-data files that start
// while it is open (the volume API writes several such files at once and changes the label
// meanwhile; the files' writers pass over the space each other took). A recording or a component
// recording, which places its data from its own reading of the free space, waits for the open files
// as a second writer. A marker folder that cannot be opened or locked refuses every writer
// (kUnusable), as a VNT_WRITER_WAIT_MS that is no wait does (kBadWait). A root on no disc volume
// takes no lock: the driver refuses such a volume first.
//
// The holds are the process's own: a child forked from it holds none of them (its copies of the
// locked descriptors are closed as it starts, and a lock object it inherited releases nothing), so
// it waits like any other process, and the parent's release frees the volume whatever its
// children do.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "NALOKQE/KQEResult.h"

class VolumeWriterLock {
public:
    // Another writer holds the volume (translated to "Drive is busy").
    static constexpr KQE_RESULT kInUse = 0x87000003;
    // The marker folder cannot be opened or locked: no writer can be kept from another.
    static constexpr KQE_RESULT kUnusable = 0x87000006;
    // VNT_WRITER_WAIT_MS is not a number of milliseconds from 0 to kLongestWait.
    static constexpr KQE_RESULT kBadWait = 0x87000001;
    static constexpr std::chrono::milliseconds kLongestWait{600000};

    // What an operation is, as a second writer in the same program is told.
    enum class Holder { Call, Recording, ComponentRecording, UserDataFile };

    // Takes the writer lock of the volume that holds root for an operation of the kind holder, or
    // joins the operation of a call that holds it on this thread.
    explicit VolumeWriterLock(const std::wstring& root, Holder holder = Holder::Call);
    ~VolumeWriterLock();
    VolumeWriterLock(const VolumeWriterLock&) = delete;
    VolumeWriterLock& operator=(const VolumeWriterLock&) = delete;

    // 0 when held (or on no disc volume), else kInUse, kUnusable or kBadWait.
    KQE_RESULT result() const { return m_result; }
    // Why it was refused: what holds the volume, or what keeps the lock from being taken.
    const std::string& reason() const { return m_reason; }
    // Held for a process this one was forked from.
    bool inherited() const;

    // Refuses, as a second writer is refused by an operation of the kind holder in this program, a
    // change that would cut off what such an operation works on: kInUse, with its reason for
    // lastRefusal.
    static KQE_RESULT refuseBeside(Holder holder);
    // Refuses the use of a writer that this process inherited from the one it was forked from, as
    // another process's use would be: kInUse, with its reason for lastRefusal.
    static KQE_RESULT refuseInherited();

    // What a new writer of the volume that holds root would be refused with now (0, kInUse or
    // kUnusable), without waiting or taking a lock that a writer would wait for long; 0 where a call
    // on this thread holds it. reason, when not null, takes the refusal's reason.
    static KQE_RESULT refusal(const std::wstring& root, std::string* reason = nullptr);
    // The reason of the refusal met by the last lock or refusal() on this thread when it was result;
    // empty otherwise.
    static std::string lastRefusal(KQE_RESULT result);
    // The longest wait for the lock: the environment variable VNT_WRITER_WAIT_MS (read at each
    // taking), else 5 seconds; nothing when it is not a number of milliseconds from 0 to
    // kLongestWait, with the line that says so in fault.
    static std::optional<std::chrono::milliseconds> writerWait(std::string* fault = nullptr);
    // A test of the whole process, asked at short intervals while a writer waits for another
    // process's lock: once it holds, the wait ends at once, refused (kInUse) with a reason that says
    // it was cut short. Null (the default): none. For a program that lets its user end a wait.
    static void setWaitInterrupt(bool (*interrupted)());

    struct Entry;

private:
    void refuse(KQE_RESULT result, const std::string& reason);
    static void noteRefusal(KQE_RESULT result, const std::string& reason);
    static bool joinedOnThisThread(const Entry& entry);

    Entry* m_entry = nullptr;                   // null when not held
    VolumeWriterLock* m_outer = nullptr;        // the call's lock that this one stands in, on its thread
    bool m_call = false;                        // a call's lock that calls below it join
    bool m_file = false;                        // a user-data file's, beside the process's calls
    unsigned long m_generation = 0;             // the forks the holding process came from
    KQE_RESULT m_result = 0;
    std::string m_reason;
};
