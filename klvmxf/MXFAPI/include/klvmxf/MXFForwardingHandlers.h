// Forwarding bases of the MXF handler interfaces and of the error handler: every event goes on to
// the next handler unchanged (ForwardingHandler).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/ForwardingHandler.h>
#include <klvmxf/MXFHandlers.h>

// Gives each handler interface, and the error handler, a class whose operations call the operation
// of the same name on `next_`, wrapped in a lambda run through `pass`. A derived class overrides
// the events it wants to see or change and calls the base version to send them on; an override
// that does not call it ends the event there. The arguments are captured by reference, so the next
// handler works on the caller's own objects. Queries such as `canHandle` bring their answer back
// through a captured local variable. The classes add no data members and check no order of calls,
// so a producer's sequence arrives as it was sent.
class ForwardingMXFStructureHandler : public ForwardingHandler<MXFStructureHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    void runIn(unsigned long long length) override
    {
        pass([&] { next_->runIn(length); });
    }
    void startStream() override
    {
        pass([&] { next_->startStream(); });
    }
    void endStream(bool stopped) override
    {
        pass([&] { next_->endStream(stopped); });
    }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        pass([&] { next_->startPartition(key, value, packLength); });
    }
    void endPartition(KLVKey const& key) override
    {
        pass([&] { next_->endPartition(key); });
    }
    void randomIndex(MXFRandomIndex const& index) override
    {
        pass([&] { next_->randomIndex(index); });
    }
};

// An override of `canHandle` that answers true where the next handler said false makes the
// producer deliver a set through `handle` that the next handler declined.
class ForwardingMXFMetadataHandler : public ForwardingHandler<MXFMetadataHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    void startMetadata() override
    {
        pass([&] { next_->startMetadata(); });
    }
    void endMetadata() override
    {
        pass([&] { next_->endMetadata(); });
    }
    void primer(MXFPrimer const& entries) override
    {
        pass([&] { next_->primer(entries); });
    }
    bool canHandle(KLVKey const& setKey) override
    {
        // The lambda returns nothing, so the answer comes out through this variable. It starts as
        // false, the answer that skips the set, and keeps that value unless the call on `next_`
        // assigns it.
        bool answer = false;
        pass([&] { answer = next_->canHandle(setKey); });
        return answer;
    }
    void handle(MXFPrimedSet const& set) override
    {
        pass([&] { next_->handle(set); });
    }
};

// Segments belong between `startIndex` and `endIndex`; an override that holds one back has to send
// it on before it passes `endIndex`.
class ForwardingMXFIndexHandler : public ForwardingHandler<MXFIndexHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    void startIndex() override
    {
        pass([&] { next_->startIndex(); });
    }
    void endIndex() override
    {
        pass([&] { next_->endIndex(); });
    }
    void handle(MXFIndexTableSegment const& segment) override
    {
        pass([&] { next_->handle(segment); });
    }
};

// Element operations pass data and length as they come, also chunks and null data.
class ForwardingMXFGCEssenceHandler : public ForwardingHandler<MXFGCEssenceHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    // `buffer` is the producer's own pointer, handed on by reference: when the next handler sets
    // it, the producer sees the change and reads the value straight into that memory. A copy here
    // would lose the choice. `wantsChunkedEssence` is not among the forwarded operations, so a
    // derived class that is to take chunks has to implement MXFGCChunkedEssenceHandler itself.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override
    {
        bool answer = false;
        pass([&] { answer = next_->wantsEssence(key, length, buffer); });
        return answer;
    }
    // An override that reads `data` must test it for null first: an element of 0x1000000 octets
    // taken neither into a buffer nor in chunks comes with null data and its full length.
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        pass([&] { next_->pictureElement(key, data, length); });
    }
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        pass([&] { next_->soundElement(key, data, length); });
    }
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        pass([&] { next_->dataElement(key, data, length); });
    }
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        pass([&] { next_->compoundElement(key, data, length); });
    }
    // The form holds for the elements that follow, so its place among the element calls matters.
    // 0x80 goes on like any other value; MXFGCEssenceCoder takes it as the return to choosing the
    // form by length.
    void changeBERLengthForm(unsigned char form) override
    {
        pass([&] { next_->changeBERLengthForm(form); });
    }
};

// Starts and ends have to stay paired: an override that drops `startCBEDelta` must drop
// `endCBEDelta` too, since MXFGCStructurePadder fails on unbalanced regions.
class ForwardingMXFGCStructureHandler : public ForwardingHandler<MXFGCStructureHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    // The number is not interpreted here: MXFGCSplitter sends 0, while MXFGCStructurePadder takes
    // it as the KAG size.
    void startEssence(unsigned long long position) override
    {
        pass([&] { next_->startEssence(position); });
    }
    void endEssence() override
    {
        pass([&] { next_->endEssence(); });
    }
    void startEditUnit() override
    {
        pass([&] { next_->startEditUnit(); });
    }
    void endEditUnit() override
    {
        pass([&] { next_->endEditUnit(); });
    }
    void startSlice() override
    {
        pass([&] { next_->startSlice(); });
    }
    void endSlice() override
    {
        pass([&] { next_->endSlice(); });
    }
    void startCBEDelta(unsigned long long length) override
    {
        pass([&] { next_->startCBEDelta(length); });
    }
    void endCBEDelta() override
    {
        pass([&] { next_->endCBEDelta(); });
    }
    // A 0 is passed on as 0; MXFGCStructurePadder reads it as the KAG size.
    void startVBEDelta(unsigned long long length) override
    {
        pass([&] { next_->startVBEDelta(length); });
    }
    void endVBEDelta() override
    {
        pass([&] { next_->endVBEDelta(); });
    }
};

class ForwardingMXFGCSystemHandler : public ForwardingHandler<MXFGCSystemHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    bool wantsSystem(KLVKey const& key) override
    {
        bool answer = false;
        pass([&] { answer = next_->wantsSystem(key); });
        return answer;
    }
    // An item keeps the coding it came in: local sets, fixed-length packs and variable-length
    // packs each have their own operation and none is converted into another.
    void systemLocalSet(KLVKey const& key,
                        std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override
    {
        pass([&] { next_->systemLocalSet(key, items); });
    }
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override
    {
        pass([&] { next_->systemFixedLengthPack(key, value); });
    }
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values) override
    {
        pass([&] { next_->systemVariableLengthPack(key, values); });
    }
};

class ForwardingMXFSDTICPSystemHandler : public ForwardingHandler<MXFSDTICPSystemHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override
    {
        pass([&] { next_->systemMetadata(metadata); });
    }
    // `Items` names the same vector type that the interface spells out, so these signatures still
    // override it.
    void packageMetadata(Items const& items) override
    {
        pass([&] { next_->packageMetadata(items); });
    }
    void pictureMetadata(Items const& items) override
    {
        pass([&] { next_->pictureMetadata(items); });
    }
    void soundMetadata(Items const& items) override
    {
        pass([&] { next_->soundMetadata(items); });
    }
    void dataMetadata(Items const& items) override
    {
        pass([&] { next_->dataMetadata(items); });
    }
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override
    {
        pass([&] { next_->controlElement(tag, value); });
    }
};

// Passes on every operation, the locator and stream brackets included.
class ForwardingErrorHandler : public ForwardingHandler<ErrorHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    // The next handler receives a reference to the caller's locator object, not to a copy made
    // here.
    void setLocator(Locator const& locator) override
    {
        pass([&] { next_->setLocator(locator); });
    }
    void startStream() override
    {
        pass([&] { next_->startStream(); });
    }
    void endStream() override
    {
        pass([&] { next_->endStream(); });
    }
    void warning(util::uuid const& code, std::string const& text) override
    {
        pass([&] { next_->warning(code, text); });
    }
    void error(util::uuid const& code, std::string const& text) override
    {
        pass([&] { next_->error(code, text); });
    }
    void fatalError(util::uuid const& code, std::string const& text) override
    {
        pass([&] { next_->fatalError(code, text); });
    }
    void info(std::string const& text) override
    {
        pass([&] { next_->info(text); });
    }
    // Goes to `report` of the next handler whatever the level, not through `warning` or `error` of
    // this object. A derived class that counts errors by overriding `error` alone does not see
    // those sent this way.
    void report(util::uuid const& code, int level, std::string const& text) override
    {
        pass([&] { next_->report(code, level, text); });
    }
    void flush() override
    {
        pass([&] { next_->flush(); });
    }
    // An override that swallows a push must swallow the matching pop as well, or the next handler
    // gets a pop without its push.
    void pushLocator() override
    {
        pass([&] { next_->pushLocator(); });
    }
    void popLocator() override
    {
        pass([&] { next_->popLocator(); });
    }
};
