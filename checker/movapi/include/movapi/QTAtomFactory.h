// Atom factories of the framework and the generic atom reader. Each factory recognises an atom
// type, creates the data object and reads its payload; a factory knows the factories of the atoms
// that may appear inside its atom, so reading recurses only along this finite tree.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include <movapi/QTAtom.h>
#include <util/assertion.h>

class ErrorHandler;
class InputLocator;

// The three factory slots every concrete factory implements.
#define MOVAPI_FACTORY_SLOTS                                                                        \
    bool matchesType(const std::uint32_t& type) override;                                           \
    std::shared_ptr<QTAtom> createAtom() override;                                                  \
    void parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,              \
                   InputLocator* locator) override;

// Defines matchesType (the FourCC of `literal`) and createAtom (a new `Atom`) of a factory.
#define MOVAPI_DEFINE_FACTORY_TYPE(Factory, Atom, literal)                                               \
    bool Factory::matchesType(const std::uint32_t& type) { return isFourCC(type, literal); }            \
    std::shared_ptr<QTAtom> Factory::createAtom() { return std::make_shared<Atom>(); }

namespace movapi {

class QTAtomFactory {
public:
    QTAtomFactory() = default;
    QTAtomFactory(const QTAtomFactory&) = delete;
    QTAtomFactory& operator=(const QTAtomFactory&) = delete;
    virtual ~QTAtomFactory() = default;

    // Stores the handler and hands it to every child factory: the whole tree shares one handler.
    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> handler);
    // Whether this factory makes atoms of that type; false here.
    virtual bool matchesType(const std::uint32_t& type);
    // A new empty atom of the factory's class; fails "can't create QTAtom" here.
    virtual std::shared_ptr<QTAtom> createAtom();
    // Reads the payload of an atom this factory created; the stream stands at the first payload
    // byte and the header fields are filled. Reads nothing here.
    virtual void parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                           InputLocator* locator);

    void addChildFactory(std::shared_ptr<QTAtomFactory> factory) { childFactories.push_back(std::move(factory)); }
    std::vector<std::shared_ptr<QTAtomFactory>>& getChildFactories() { return childFactories; }
    // Sets readNames here and on every child factory.
    void setReadNames(bool value);

    // Reads one whole atom at the stream's position, made by the last registered child factory
    // that matches its type. Without a locator a local one is used, and a set error handler sees
    // startStream before and endStream after (also when the read throws).
    std::shared_ptr<QTAtom> readAtom(std::shared_ptr<std::istream> stream, InputLocator* locator = nullptr);

protected:
    std::shared_ptr<ErrorHandler> errorHandler;
    // Handler names are read zero-terminated when true, counted (length byte first) when false.
    bool readNames = false;
    std::vector<std::shared_ptr<QTAtomFactory>> childFactories; // registration order

private:
    std::shared_ptr<QTAtom> readAtomAt(std::istream& in, const std::shared_ptr<std::istream>& stream,
                                       InputLocator& locator);
};

// Reads child atoms up to the end of the payload. Registers the unknown-atom factory first, so
// every child type no specific factory takes becomes a QTUnknownAtom.
class QTContainerAtomFactory : public QTAtomFactory {
public:
    QTContainerAtomFactory();
    void parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                   InputLocator* locator) override;
};

// Reads version and flags.
class QTFullAtomFactory : public QTAtomFactory {
public:
    void parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                   InputLocator* locator) override;
};

// Skips the payload.
class QTOpaqueAtomFactory : public QTAtomFactory {
public:
    void parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                   InputLocator* locator) override;
};

// Takes every type, skips its payload and warns E_MOV_UNKNOWN_ATOM when a handler is set.
class QTUnknownAtomFactory : public QTOpaqueAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class FreeSpaceAtomFactory : public QTOpaqueAtomFactory {
public:
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class ReservedSpaceAtomFactory : public QTOpaqueAtomFactory {
public:
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class MovieDataAtomFactory : public QTOpaqueAtomFactory {
public:
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

// The atom as the class a factory expects, else fails with `what` ("is movie header atom").
template <class Atom>
std::shared_ptr<Atom> atomAs(const std::shared_ptr<QTAtom>& atom, const char* what)
{
    std::shared_ptr<Atom> typed = std::dynamic_pointer_cast<Atom>(atom);
    util::assertion_check(typed != nullptr, what);
    return typed;
}

// The payload size as a signed number, as the size rules compare it: a 64-bit size below 16
// wraps to a negative payload and fails every minimum.
inline std::int64_t signedPayloadSize(const QTAtom& atom) { return static_cast<std::int64_t>(atom.getPayloadSize()); }

// Whether `type` is the FourCC of `literal`; the literal must have four characters ("valid FourCC").
bool isFourCC(std::uint32_t type, const char* literal);

} // namespace movapi
