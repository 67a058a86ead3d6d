// OpenFileControl: the files of the open volume that are open through the volume API, each with the
// handles that have it open for reading and for writing, for the share checks of the open, delete,
// move and attribute operations.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <OSKOCOREAPI/FileNameManage.h>

struct HandleStruct;

class OpenFileControl {
public:
    enum OpenType : std::int32_t {
        OPEN_READ = 0,
        OPEN_WRITE = 1,
        // any other value counts nothing and finds nothing
    };

    // One open file. Two entries are equal when the m_strID of their names are equal.
    struct OpenFileStruct {
        // A fixed entry of a root management file (kinds 1 to 5).
        OpenFileStruct(FileNameManage::FileType kind, bool arbitraryNaming);
        explicit OpenFileStruct(std::shared_ptr<FileNameManage> name);
        OpenFileStruct(const OpenFileStruct&) = delete;
        OpenFileStruct& operator=(const OpenFileStruct&) = delete;

        bool operator==(const FileNameManage& name) const;
        void increment(OpenType type, HandleStruct* handle);
        // Removes the first occurrence of handle; true when neither list holds a handle any more.
        bool decrement(OpenType type, HandleStruct* handle);
        // The first handle of the list whose open file equals name.
        HandleStruct* getHandle(OpenType type, const FileNameManage& name);
        // True at the first reader that does not share both writing (0x2) and deleting (0x4);
        // the readers before it are appended to readers.
        bool checkSharedRead(std::vector<HandleStruct*>& readers) const;

        std::int32_t m_logOpenType = 0; // open kind for the close's log line, set by the open
        bool m_dirty = false;           // delete at the close of the last writer
        std::shared_ptr<FileNameManage> m_name;
        std::vector<HandleStruct*> m_readHandles;
        std::vector<HandleStruct*> m_writeHandles;
        OpenFileStruct* m_next = nullptr;   // next entry of the bucket chain
        OpenFileStruct** m_link = nullptr;  // the pointer that points here; null when in no table
    };

    typedef unsigned (*HashFunction)(const FileNameManage&);

    // A chained hash table of entries; owns them.
    class HashTabel {
    public:
        HashTabel(unsigned long count, unsigned mask, HashFunction hash);
        ~HashTabel();
        HashTabel(const HashTabel&) = delete;
        HashTabel& operator=(const HashTabel&) = delete;

        // True with slot = the pointer to the equal entry; false with slot = the null pointer at
        // the end of the name's chain.
        bool findList(const FileNameManage& name, OpenFileStruct**& slot) const;
        OpenFileStruct* find(const FileNameManage& name) const;
        // The equal entry, or a new one without handles linked at the end of its chain.
        OpenFileStruct* set(std::shared_ptr<FileNameManage> name);
        // False when an equal entry is in the table; otherwise links entry at the end of its chain.
        bool insertList(OpenFileStruct* entry);
        // Unlinks a linked entry, which then keeps no links; an unlinked one is left alone.
        bool disconnectList(OpenFileStruct* entry);
        // From bucket on, the first entry whose m_strID begins with the directory's m_strID and a
        // slash; bucket is left at its bucket, or at the bucket count with null when none is left.
        OpenFileStruct* findListPartial(unsigned long& bucket, const FileNameManage& directory);
        // True as soon as the sum of the entries' handles of type reaches limit.
        bool checkAll(OpenType type, unsigned long limit) const;
        // checkSharedRead of every entry; true at the first that reports a conflict.
        bool checkSharedReadAll(std::vector<HandleStruct*>& readers) const;

    private:
        friend class OpenFileControl;

        // Every entry in bucket and chain order.
        std::vector<OpenFileStruct*> entries() const;
        unsigned bucketOf(const FileNameManage& name) const;

        HashFunction m_hash;
        std::unique_ptr<OpenFileStruct*[]> m_buckets;
        unsigned m_mask;
        unsigned long m_count;
    };

    explicit OpenFileControl(bool arbitraryNaming);
    OpenFileControl(const OpenFileControl&) = delete;
    OpenFileControl& operator=(const OpenFileControl&) = delete;

    // hash = hash * 17 + character over m_strID, modulo 2^32.
    static unsigned hashArbitrary(const FileNameManage& name);
    // The decimal number after the first character of m_strID (wcstoul, base 10), 32 bits.
    static unsigned hashCanonical(const FileNameManage& name);

    // Kinds 1 to 5 set fixed, kinds 6 to 14 set table, other kinds set nothing.
    void getTable(FileNameManage::FileType kind, const OpenFileStruct*& fixed, const HashTabel*& table) const;
    // At least limit handles of type: of the fixed entry (kinds 1 to 5), of the entry equal to name,
    // or of all entries of the kind when name is null. False for other kinds.
    bool checkOpenFile(OpenType type, FileNameManage::FileType kind, const FileNameManage* name,
                       unsigned long limit) const;
    // True when a reader of the file (or of any file of the kind when name is null) does not share
    // writing and deleting; readers receives the readers found before it that do.
    bool checkSharedOpenFile(std::vector<HandleStruct*>& readers, FileNameManage::FileType kind,
                             const FileNameManage* name) const;
    HandleStruct* getHandle(OpenType type, FileNameManage::FileType kind, const FileNameManage& name);
    // Registers handle on the file's entry (created on the first open); null for other kinds.
    OpenFileStruct* addOpenFile(OpenType type, std::shared_ptr<FileNameManage> name, HandleStruct* handle);
    // Unlinks and frees a table entry; fixed entries are left alone.
    void delOpenFile(OpenFileStruct* entry);
    // Marks the file to be deleted at its close when it has a writer; false otherwise.
    bool setDirty(const FileNameManage& name);
    // Moves the entry of an open file, or of every open file below a directory, to the new name.
    // False when another open file of the kind already has a new name: that entry is not moved
    // and stays under its old name. True when nothing was open under from.
    bool renameOpenFile(FileNameManage::FileType kind, std::shared_ptr<FileNameManage> from,
                        std::shared_ptr<FileNameManage> to, bool directory);

    bool m_arbitraryNaming;

private:
    static constexpr int kFixedCount = 5;
    static constexpr int kTableCount = 9;

    OpenFileStruct* fixedEntry(FileNameManage::FileType kind);
    const OpenFileStruct* fixedEntry(FileNameManage::FileType kind) const;
    HashTabel* table(FileNameManage::FileType kind);
    const HashTabel* table(FileNameManage::FileType kind) const;

    std::unique_ptr<OpenFileStruct> m_fixed[kFixedCount];
    std::unique_ptr<HashTabel> m_tables[kTableCount];
};
