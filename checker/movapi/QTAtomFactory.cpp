// The generic atom reader and the framework factories: container, full, opaque, unknown and space atoms.
#include <movapi/QTAtomFactory.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <movapi/AtomReading.h>
#include <mxf/constants/FourCC.h>
#include <mxf/constants/MOVErrorCodes.h>

namespace movapi {

namespace {

// The stream's position; an end-of-file state left by a peek is cleared first.
std::int64_t streamPosition(std::istream& in)
{
    // A peek at the end sets only the eof bit, but tellg would then fail and give -1. A real
    // failure is left in place and does give -1.
    if (in.eof() && !in.fail())
        in.clear();
    return static_cast<std::int64_t>(in.tellg());
}

} // namespace

bool isFourCC(std::uint32_t type, const char* literal)
{
    return type == toFourCC(literal);
}

// Hands the same handler down the whole factory tree, so nested reads report to the same place as
// the outermost one.
void QTAtomFactory::setErrorHandler(std::shared_ptr<ErrorHandler> handler)
{
    errorHandler = handler;
    for (const std::shared_ptr<QTAtomFactory>& child : childFactories)
        child->setErrorHandler(handler);
}

// The base matches no type, so a factory must override this before readAtomAt can choose it as a
// child.
bool QTAtomFactory::matchesType(const std::uint32_t&)
{
    return false;
}

std::shared_ptr<QTAtom> QTAtomFactory::createAtom()
{
    util::assertion_check(false, "can't create QTAtom");
    return nullptr;
}

// Reads nothing. Payload that a factory leaves unread is skipped by readAtomAt, with a warning if
// there is a handler.
void QTAtomFactory::parseAtom(std::shared_ptr<QTAtom>, std::shared_ptr<std::istream>, InputLocator*)
{
}

void QTAtomFactory::setReadNames(bool value)
{
    readNames = value;
    for (const std::shared_ptr<QTAtomFactory>& child : childFactories)
        child->setReadNames(value);
}

// Entry point for both outermost and nested reads: a null locator marks the outermost one. Nested
// calls pass their locator on, so they go straight to readAtomAt and don't start the handler's
// stream a second time.
std::shared_ptr<QTAtom> QTAtomFactory::readAtom(std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    util::assertion_check(stream != nullptr, "valid stream");
    const KeptBytesScope keptBytesScope;
    if (locator != nullptr)
        return readAtomAt(*stream, stream, *locator);

    InputLocator local;
    if (!errorHandler)
        return readAtomAt(*stream, stream, local);

    // Only the outermost read owns the local locator and brackets the run for the handler.
    const std::shared_ptr<ErrorHandler> handler = errorHandler;
    handler->setLocator(local);
    handler->startStream();
    std::shared_ptr<QTAtom> atom;
    // endStream must follow startStream on the failing path too, and the exception then goes on to
    // the caller unchanged.
    try {
        atom = readAtomAt(*stream, stream, local);
    } catch (...) {
        handler->endStream();
        throw;
    }
    handler->endStream();
    return atom;
}

// Reads one atom: header, choice of child factory, payload through that factory's parseAtom, then
// whatever is left over. On return the stream stands at the end of the atom, which is where a
// container expects the next child.
std::shared_ptr<QTAtom> QTAtomFactory::readAtomAt(std::istream& in, const std::shared_ptr<std::istream>& stream,
                                                  InputLocator& locator)
{
    locator = in;
    const std::uint32_t size = readUInt32(in);
    const std::uint32_t type = readUInt32(in);
    // A size of 1 says that the real size follows the type as a 64-bit number, which makes the
    // header 16 bytes long instead of 8.
    const std::uint64_t extendedSize = size == 1 ? readUInt64(in) : size;
    locator = in;

    std::shared_ptr<QTAtomFactory> chosen;
    // The search runs backwards, so later factories win over earlier ones and a catch-all has to
    // be added first.
    for (auto it = childFactories.rbegin(); it != childFactories.rend(); ++it) {
        if ((*it)->matchesType(type)) {
            chosen = *it;
            break;
        }
    }
    if (!chosen)
        throw util::assertion_failure("parsed atom: " + fourCCText(type));

    // Charged before the atom is created, so a file full of tiny atoms is counted as well.
    chargeKeptBytes(kKeptBytesPerAtom);
    std::shared_ptr<QTAtom> atom = chosen->createAtom();
    atom->setSize(size);
    atom->setType(type);
    atom->setExtendedSize(extendedSize);
    // The offset is that of the payload, not of the header; the remainder below is measured from
    // it.
    atom->setOffset(streamPosition(in));
    chosen->parseAtom(atom, stream, &locator);

    // What the payload reader left of the atom; it must not have run past the end.
    const std::int64_t position = streamPosition(in);
    std::int64_t remaining = 0;
    if (size != 0) {
        // An atom of size 24 with an 8-byte header has 16 payload bytes; if its factory read 12 of
        // them, 4 remain to be skipped. A factory that read 20 gives -4 and fails the check below.
        remaining = signedPayloadSize(*atom) - (position - atom->getOffset());
    } else {
        util::assertion_check(position >= 0, "valid seek offset");
        remaining = static_cast<std::int64_t>(bytesLeftInStream(in));
    }
    util::assertion_check(remaining >= 0, "correct atom size");
    if (remaining > 0) {
        locator = in;
        if (errorHandler)
            errorHandler->warning(E_MOV_ATOM_SIZE, "extra data at end of " + fourCCText(type) + " atom");
        skipGuarded(in, static_cast<std::uint64_t>(remaining));
    }
    return atom;
}

QTContainerAtomFactory::QTContainerAtomFactory()
{
    // Matches every type, so it goes in before the factories of derived classes, whose
    // constructors run later.
    addChildFactory(std::make_shared<QTUnknownAtomFactory>());
}

void QTContainerAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                       InputLocator* locator)
{
    const std::shared_ptr<QTContainerAtom> container = atomAs<QTContainerAtom>(atom, "is container atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    std::istream& in = *stream;
    const bool toEndOfFile = container->getSize() == 0;
    std::int64_t remaining = signedPayloadSize(*container);
    for (;;) {
        // A container of size 0 has no length to count down and ends where the stream does. The
        // peek may leave the eof bit set, which streamPosition clears.
        if (toEndOfFile ? in.peek() == std::char_traits<char>::eof() : remaining == 0)
            break;
        const std::shared_ptr<QTAtom> child = readAtom(stream, locator);
        container->addChild(child);
        if (child->getSize() == 0) {
            // A child of size 0 runs to the end of the file, so nothing can follow it. If the
            // container itself ends earlier, the remainder in readAtomAt turns negative and fails.
            util::assertion_check(in.peek() == std::char_traits<char>::eof(), "0 size atom is at end of file");
            break;
        }
        if (!toEndOfFile) {
            remaining -= static_cast<std::int64_t>(child->getAtomSize());
            // What is left must be nothing or at least one 8-byte header. With 32 payload bytes, a
            // child of 12 leaves 20 and the loop goes on; a child of 28 leaves 4 and fails, as
            // does one larger than 32.
            util::assertion_check(remaining == 0 || remaining > 7, "valid atom container size");
        }
    }
}

void QTFullAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                  InputLocator* locator)
{
    const std::shared_ptr<QTFullAtom> full = atomAs<QTFullAtom>(atom, "is full atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    util::assertion_check(signedPayloadSize(*full) > 3, "valid full atom size");
    // One word holds both fields, the version in its top byte: 0x01000007 gives version 1 and
    // flags 7.
    const std::uint32_t versionAndFlags = readUInt32(*stream);
    full->setVersion(static_cast<std::int32_t>(versionAndFlags >> 24));
    full->setFlags(static_cast<std::int32_t>(versionAndFlags & 0xFFFFFF));
}

void QTOpaqueAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                    InputLocator* locator)
{
    QTAtomFactory::parseAtom(atom, stream, locator);
    std::istream& in = *stream;
    // getPayloadSize gives 0 for an atom of size 0, so the rest of the stream has to be skipped
    // explicitly.
    if (atom->getSize() == 0)
        skipGuarded(in, bytesLeftInStream(in));
    else
        skipGuarded(in, atom->getPayloadSize());
}

bool QTUnknownAtomFactory::matchesType(const std::uint32_t&)
{
    return true;
}

std::shared_ptr<QTAtom> QTUnknownAtomFactory::createAtom()
{
    return std::make_shared<QTUnknownAtom>();
}

void QTUnknownAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                     InputLocator* locator)
{
    QTOpaqueAtomFactory::parseAtom(atom, stream, locator);
    if (errorHandler)
        errorHandler->warning(E_MOV_UNKNOWN_ATOM, "unknown atom " + fourCCText(atom->getType()));
}

// This factory and the two after it match one exact type each, so unlike the catch-all they can
// stand anywhere after it in a child list.
bool FreeSpaceAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "free"); }
std::shared_ptr<QTAtom> FreeSpaceAtomFactory::createAtom() { return std::make_shared<FreeSpaceAtom>(); }

bool ReservedSpaceAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "wide"); }
std::shared_ptr<QTAtom> ReservedSpaceAtomFactory::createAtom() { return std::make_shared<ReservedSpaceAtom>(); }

bool MovieDataAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "mdat"); }
std::shared_ptr<QTAtom> MovieDataAtomFactory::createAtom() { return std::make_shared<MovieDataAtom>(); }

} // namespace movapi
