// QuickTime atom data classes of the framework: the header fields, containers, full atoms and the
// opaque atoms whose payload is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One stored field with its getter and setter, named get/set followed by the field's name with a
// capital first letter. Getters return copies.
#define MOVAPI_ATOM_FIELD(Type, Name, member)                  \
public:                                                        \
    Type get##Name() const { return member; }                  \
    void set##Name(Type value) { member = std::move(value); }  \
                                                               \
private:                                                       \
    Type member{};

namespace movapi {

class QTAtom {
public:
    QTAtom() = default;
    virtual ~QTAtom() = default;

    std::uint32_t getSize() const { return size; }
    void setSize(std::uint32_t value) { size = value; }
    std::uint64_t getExtendedSize() const { return extendedSize; }
    void setExtendedSize(std::uint64_t value) { extendedSize = value; }
    std::uint32_t getType() const { return type; }
    void setType(std::uint32_t value) { type = value; }
    std::int64_t getOffset() const { return offset; }
    void setOffset(std::int64_t value) { offset = value; }

    // The size field is 1: a 64-bit size follows the type.
    bool hasExtendedSize() const { return size == 1; }
    // Whole atom with its header; 0 when the atom runs to the end of the file.
    std::uint64_t getAtomSize() const;
    // Bytes after the header (a full atom's version and flags included); 0 for size 0. A 32-bit
    // size of 2 to 7 wraps in 32 bits to just under 2^32; a 64-bit size below 16 wraps in 64 bits.
    std::uint64_t getPayloadSize() const;

private:
    std::uint32_t size = 0;         // as read: 0 runs to the end of the file, 1 has a 64-bit size
    std::uint64_t extendedSize = 0; // the 64-bit size, or size widened
    std::uint32_t type = 0;         // FourCC, first character in the top byte
    std::int64_t offset = 0;        // stream position of the first payload byte
};

class QTContainerAtom : public QTAtom {
public:
    void addChild(std::shared_ptr<QTAtom> child) { children.push_back(std::move(child)); }
    std::vector<std::shared_ptr<QTAtom>> getChildren() const { return children; }

private:
    std::vector<std::shared_ptr<QTAtom>> children; // file order
};

class QTFullAtom : public QTAtom {
public:
    std::int32_t getVersion() const { return version; }
    void setVersion(std::int32_t value) { version = value; }
    std::int32_t getFlags() const { return flags; }
    void setFlags(std::int32_t value) { flags = value; }

private:
    std::int32_t version = 0; // 0 to 255
    std::int32_t flags = 0;   // 24 bits
};

// Atoms whose payload is skipped and not kept.
class QTOpaqueAtom : public QTAtom {};
class QTUnknownAtom : public QTOpaqueAtom {};
class FreeSpaceAtom : public QTOpaqueAtom {};     // 'free'
class ReservedSpaceAtom : public QTOpaqueAtom {}; // 'wide'
class MovieDataAtom : public QTOpaqueAtom {};     // 'mdat'

} // namespace movapi
