// MXFGCSplitter: classifies body items by key, delimits content packages and gathers element values.
#include <klvmxf/MXFGCSplitter.h>

#include <algorithm>
#include <sstream>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFGCKeys.h>
#include <util/assertion.h>

namespace {

// The internal buffer first grows by this much (the KLV reader's own piece size), then doubles with
// the octets held: an element cut short by the end of the input costs at most twice what arrived.
constexpr unsigned long long FIRST_GROWTH = 65536;

bool isFill(KLVKey const& key) { return key == FILL_ITEM; }

bool hasItemType(KLVKey const& key, GCItemType a, GCItemType b)
{
    return key[GC_ITEM_TYPE_OCTET] == a || key[GC_ITEM_TYPE_OCTET] == b;
}

} // namespace

MXFGCSplitter::MXFGCSplitter(MXFGCStructureHandler& structure, MXFGCSystemHandler& system,
                             MXFGCEssenceHandler& essence)
    : structure_(&structure), system_(&system)
{
    // Goes through the setter so that chunkedEssence_ is derived from the same handler.
    setEssenceHandler(essence);
}

void MXFGCSplitter::setStructureHandler(MXFGCStructureHandler& handler) { structure_ = &handler; }

MXFGCStructureHandler& MXFGCSplitter::getStructureHandler()
{
    util::assertion_check(structure_ != nullptr, "structure handler is present");
    return *structure_;
}

void MXFGCSplitter::setSystemHandler(MXFGCSystemHandler& handler) { system_ = &handler; }

MXFGCSystemHandler& MXFGCSplitter::getSystemHandler()
{
    util::assertion_check(system_ != nullptr, "system handler is present");
    return *system_;
}

void MXFGCSplitter::setEssenceHandler(MXFGCEssenceHandler& handler)
{
    essence_ = &handler;
    // The cast decides once per handler whether values can be passed on piece by piece. For a
    // plain handler the pointer becomes null, which also clears what an earlier handler left here.
    chunkedEssence_ = dynamic_cast<MXFGCChunkedEssenceHandler*>(&handler);
}

MXFGCEssenceHandler& MXFGCSplitter::getEssenceHandler()
{
    util::assertion_check(essence_ != nullptr, "essence handler is present");
    return *essence_;
}

void MXFGCSplitter::setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

bool MXFGCSplitter::isSystem(KLVKey const& key) const
{
    return GC_SYSTEM_MASK == key && hasItemType(key, GC_CP_SYSTEM_ITEM, GC_SYSTEM_ITEM);
}

bool MXFGCSplitter::isEssence(KLVKey const& key) const { return GC_ESSENCE_MASK == key; }

bool MXFGCSplitter::isPicture(KLVKey const& key) const
{
    return isEssence(key) && hasItemType(key, GC_CP_PICTURE_ITEM, GC_PICTURE_ITEM);
}

bool MXFGCSplitter::isSound(KLVKey const& key) const
{
    return isEssence(key) && hasItemType(key, GC_CP_SOUND_ITEM, GC_SOUND_ITEM);
}

bool MXFGCSplitter::isData(KLVKey const& key) const
{
    return isEssence(key) && hasItemType(key, GC_CP_DATA_ITEM, GC_DATA_ITEM);
}

bool MXFGCSplitter::isCompound(KLVKey const& key) const
{
    // Compound items have one type code, the other kinds two, so the octet is compared directly.
    return isEssence(key) && key[GC_ITEM_TYPE_OCTET] == GC_COMPOUND_ITEM;
}

// While this is false, a second essence kind in a stream without system items is reported as an
// error; the element itself is still processed.
bool MXFGCSplitter::allowMultipleEssenceWithoutSystem() const { return false; }

void MXFGCSplitter::error(util::uuid const& code, std::string const& message, KLVKey const& key)
{
    // Without an error handler the problem is dropped silently. Callers decide on their own
    // whether to refuse the item, so their result doesn't depend on a handler being set.
    if (errorHandler_ == nullptr)
        return;
    std::ostringstream text;
    text << message << " - " << key;
    errorHandler_->error(code, text.str());
}

void MXFGCSplitter::error(util::uuid const& code, std::string const& message, unsigned long long number)
{
    if (errorHandler_ == nullptr)
        return;
    std::ostringstream text;
    // A length of 4294967296 is appended as " - 0x100000000".
    text << message << " - 0x" << std::hex << std::uppercase << number;
    errorHandler_->error(code, text.str());
}

void MXFGCSplitter::startStream(bool exact)
{
    util::assertion_check(state_ == State::BEFORE_START, "before start");
    util::assertion_check(exact, "has accurate lengths");
    // Both forms start out equal, so the essence handler hears of a length form only after
    // changeBERLengthForm has announced a different one.
    announcedForm_ = 0x80;
    essenceForm_ = 0x80;
    // A default key means that no item has been seen yet; editUnitStep then adopts the next key as
    // the one that opens content packages.
    firstKey_ = KLVKey();
    currentKey_ = KLVKey();
    chunked_ = false;
    inEditUnit_ = false;
    state_ = State::STARTED;
    if (structure_ != nullptr)
        structure_->startEssence(0);
}

// Closes an open edit unit before the essence, so the structure handler sees properly nested
// events. Outside a stream no edit unit is open and the state is BEFORE_START, so neither event is
// sent.
void MXFGCSplitter::endStream(bool)
{
    // The next stream starts afresh whatever a handler throws here.
    struct Reset {
        MXFGCSplitter& splitter;
        ~Reset()
        {
            splitter.state_ = State::BEFORE_START;
            splitter.inEditUnit_ = false;
        }
    } const reset{*this};

    if (inEditUnit_) {
        inEditUnit_ = false;
        if (structure_ != nullptr)
            structure_->endEditUnit();
    }
    if (state_ != State::BEFORE_START && structure_ != nullptr)
        structure_->endEssence();
}

// Only noted here. startIndividualItem passes the form on just before it asks wantsEssence, and
// only if it differs from the one last reported.
void MXFGCSplitter::changeBERLengthForm(unsigned char form) { announcedForm_ = form; }

// Finds content packages by repetition. For the keys A B C A B C a unit starts at each A, while B
// and C leave at the comparison. Callers step before they validate the key, so an invalid key can
// open a package too.
void MXFGCSplitter::editUnitStep(KLVKey const& key)
{
    if (firstKey_ == KLVKey()) {
        firstKey_ = key;
    } else {
        if (key != firstKey_)
            return;
        // A repetition of the first key begins the next content package. The package before it is
        // closed even when none of its items was accepted, so edit units never nest.
        if (inEditUnit_ && structure_ != nullptr)
            structure_->endEditUnit();
    }
    inEditUnit_ = true;
    if (structure_ != nullptr)
        structure_->startEditUnit();
}

// Common start of local sets and both kinds of packs: steps the edit unit, empties what the
// previous item gathered and lets the system handler decide. The result is also kept in wanted_,
// which the matching end method consults.
bool MXFGCSplitter::startSystemItem(KLVKey const& key, char const* expected)
{
    util::assertion_check(state_ != State::BEFORE_START, expected);
    editUnitStep(key);
    localItems_.clear();
    packValue_.clear();
    variableLengthItems_.clear();
    // A fixed length pack has no inner items, so its octets go here. startLocalItem and
    // startVariableLengthItem redirect the target for the other two.
    valueTarget_ = &packValue_;
    // Cleared before the key is tested, so the end method delivers nothing for a refused item.
    wanted_ = false;

    if (!isSystem(key)) {
        error(E_MXFGC_KEY, "invalid GC system element", key);
        return false;
    }
    switch (state_) {
    case State::STARTED:
    case State::MULTIPLE_ESSENCE:
    case State::SYSTEM:
        break;
    case State::SINGLE_ESSENCE:
        // Only reported: the state still moves to SYSTEM below and the item is offered to the
        // handler as usual.
        error(E_MXFGC_SINGLE_ESSENCE, "unexpected GC system element", key);
        break;
    default:
        util::assertion_check(false, "before GC system element");
    }
    // From now on value() appends to valueTarget_, and the next essence element starts a new count
    // of kinds.
    state_ = State::SYSTEM;
    if (system_ != nullptr)
        wanted_ = system_->wantsSystem(key);
    return wanted_;
}

bool MXFGCSplitter::startLocalSet(KLVKey const& key, unsigned long long, klvutil::TagType, klvutil::LengthType)
{
    return startSystemItem(key, "expected local set");
}

bool MXFGCSplitter::startFixedLengthPack(KLVKey const& key, unsigned long long)
{
    // No reserve from the length: the value grows as its octets arrive.
    return startSystemItem(key, "expected fixed length pack");
}

bool MXFGCSplitter::startVariableLengthPack(KLVKey const& key, unsigned long long, klvutil::LengthType)
{
    return startSystemItem(key, "expected variable length pack");
}

bool MXFGCSplitter::startLocalItem(unsigned int tag, unsigned long long)
{
    util::assertion_check(state_ == State::SYSTEM, "expected local item");
    // Items keep their order of arrival, and a repeated tag gives a second entry instead of
    // replacing the first.
    localItems_.emplace_back(tag, std::vector<unsigned char>());
    // Growing the vector can move its elements, so the target is taken anew from the entry just
    // added.
    valueTarget_ = &localItems_.back().second;
    return true;
}

void MXFGCSplitter::endLocalItem(unsigned int)
{
    util::assertion_check(state_ == State::SYSTEM, "expected local item");
}

bool MXFGCSplitter::startVariableLengthItem(unsigned long long)
{
    util::assertion_check(state_ == State::SYSTEM, "expected variable length item");
    // The entry exists before any octet arrives, so an empty item is delivered as an empty vector
    // and the later items keep their places.
    variableLengthItems_.emplace_back();
    valueTarget_ = &variableLengthItems_.back();
    return true;
}

void MXFGCSplitter::endVariableLengthItem()
{
    util::assertion_check(state_ == State::SYSTEM, "expected variable length item");
}

void MXFGCSplitter::endLocalSet(KLVKey const& key)
{
    util::assertion_check(state_ != State::BEFORE_START, "expected local set");
    // wanted_ is false for a refused key and for an item the handler declined, so gathered items
    // are handed over only when they were asked for. The two pack methods below follow the same
    // rule.
    if (state_ == State::SYSTEM && wanted_ && system_ != nullptr)
        system_->systemLocalSet(key, localItems_);
}

void MXFGCSplitter::endFixedLengthPack(KLVKey const& key)
{
    util::assertion_check(state_ != State::BEFORE_START, "expected fixed length pack");
    if (state_ == State::SYSTEM && wanted_ && system_ != nullptr)
        system_->systemFixedLengthPack(key, packValue_);
}

void MXFGCSplitter::endVariableLengthPack(KLVKey const& key)
{
    util::assertion_check(state_ != State::BEFORE_START, "expected variable length pack");
    if (state_ == State::SYSTEM && wanted_ && system_ != nullptr)
        system_->systemVariableLengthPack(key, variableLengthItems_);
}

bool MXFGCSplitter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    // Fill is turned away before the state check and the edit-unit step, so it can't open a
    // content package or disturb the count of kinds. endIndividualItem repeats the test to stay in
    // step.
    if (isFill(key))
        return false;
    util::assertion_check(state_ != State::BEFORE_START, "expected individual item");
    // The kinds are counted from the stream start or the last system item. The first valid essence
    // key leaves these two states, so later elements add to the same count.
    if (state_ == State::STARTED || state_ == State::SYSTEM)
        kindsSeen_.fill(false);

    currentKey_ = key;
    editUnitStep(key);
    internalBuffer_.resize(0);
    externalBuffer_ = nullptr;
    externalLength_ = 0;
    externalFill_ = 0;
    chunked_ = false;
    wanted_ = false;

    Kind kind = KIND_COUNT;
    if (isPicture(key))
        kind = PICTURE;
    else if (isSound(key))
        kind = SOUND;
    else if (isData(key))
        kind = DATA;
    else if (isCompound(key))
        kind = COMPOUND;
    // KIND_COUNT means that none of the four kinds matched. Such a key must leave here, before
    // kind is used as an index and before the state moves on.
    if (!isEssence(key) || kind == KIND_COUNT) {
        error(E_MXFGC_KEY, "invalid GC essence element", key);
        return false;
    }

    kindsSeen_[kind] = true;
    switch (state_) {
    case State::STARTED:
        state_ = State::SINGLE_ESSENCE;
        break;
    case State::SYSTEM:
        state_ = State::MULTIPLE_ESSENCE;
        break;
    case State::SINGLE_ESSENCE:
        // Two picture elements keep the count at 1; a picture and then a sound element make it 2.
        // The move to MULTIPLE_ESSENCE lets further kinds pass this switch quietly, so the error
        // comes at most once per stream.
        if (std::count(kindsSeen_.begin(), kindsSeen_.end(), true) == 2) {
            state_ = State::MULTIPLE_ESSENCE;
            if (!allowMultipleEssenceWithoutSystem())
                error(E_MXFGC_SINGLE_ESSENCE, "unexpected GC essence element", key);
        }
        break;
    default:
        break;
    }

    if (essence_ == nullptr)
        return false;
    // Reported late and only on a change, so the handler knows the form of this element before it
    // decides whether it wants it.
    if (announcedForm_ != essenceForm_) {
        essenceForm_ = announcedForm_;
        essence_->changeBERLengthForm(essenceForm_);
    }
    unsigned char* buffer = nullptr;
    if (!essence_->wantsEssence(key, length, buffer))
        return false;
    // A buffer from the handler takes precedence over chunked delivery and must have room for
    // length octets, since the whole value is read into it.
    if (buffer != nullptr) {
        externalBuffer_ = buffer;
        externalLength_ = length;
    } else {
        chunked_ = chunkedEssence_ != nullptr;
    }
    wanted_ = true;
    return true;
}

void MXFGCSplitter::endIndividualItem(KLVKey const& key)
{
    // An accepted essence key leaves STARTED and SYSTEM, so still being in one of them means that
    // the element was refused and there is nothing to finish.
    if (isFill(key) || state_ == State::STARTED || state_ == State::SYSTEM)
        return;
    util::assertion_check(inEssence(), "expected individual item");
    util::assertion_check(key == currentKey_, "correct essence key");
    currentKey_ = KLVKey();
    // The pieces of a chunked value were delivered as they came, so no closing delivery follows.
    if (chunked_) {
        chunked_ = false;
        return;
    }
    if (!wanted_ || essence_ == nullptr)
        return;
    wanted_ = false;
    // The count of octets stored is delivered, not the announced length, so the handler can tell
    // when a value was cut short.
    if (externalBuffer_ != nullptr)
        deliver(key, externalBuffer_, externalFill_);
    else
        deliver(key, internalBuffer_.get(), internalBuffer_.size());
}

// Labels, like the universal sets and wrappers below, are reported and refused without touching
// the state or the edit unit.
bool MXFGCSplitter::startLabel(KLVKey const& key)
{
    error(E_MXFGC_KEY, "invalid GC element", key);
    return false;
}

bool MXFGCSplitter::startUniversalSet(KLVKey const& key, unsigned long long)
{
    error(E_MXFGC_KEY, "invalid GC element", key);
    return false;
}

bool MXFGCSplitter::startWrapper(KLVKey const& key, unsigned long long, bool)
{
    error(E_MXFGC_KEY, "invalid GC element", key);
    return false;
}

bool MXFGCSplitter::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                               unsigned char*& buffer)
{
    // System values leave offset, size and buffer as the caller set them; value() appends whatever
    // pieces arrive.
    if (state_ == State::SYSTEM)
        return true;
    util::assertion_check(inEssence(), "expected value");
    return essenceValue(length, offset, size, buffer);
}

bool MXFGCSplitter::essenceValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                                 unsigned char*& buffer)
{
    if (chunked_) {
        util::assertion_check(chunkedEssence_ != nullptr, "has chunked essence handler");
        // The chunked handler is asked again for each piece and may set its position, size and
        // buffer itself.
        if (chunkedEssence_->wantsChunkedEssence(currentKey_, length, offset, size, buffer))
            return true;
        // A refusal after the first piece ends the value: the earlier octets have been delivered
        // and can't be gathered any more. A refusal at offset 0 loses nothing, so the element
        // falls back to being delivered whole.
        if (offset != 0)
            return false;
        chunked_ = false;
    }

    if (externalBuffer_ != nullptr) {
        util::assertion_check(offset == 0, "valid chunk offset");
        util::assertion_check(length == externalLength_, "valid length");
        size = length;
        buffer = externalBuffer_;
        return true;
    }

    if (length > LARGEST_BUFFERED_LENGTH) {
        error(E_MXFGC_LENGTH, "unsupported GC essence element length", length);
        // Cleared first, because the delivery below already tells the handler of the element, with
        // a null pointer and its full length; endIndividualItem must not deliver it again.
        wanted_ = false;
        deliver(currentKey_, nullptr, length);
        return false;
    }

    // The reader asks again after each granted piece, with the octets held so far as its offset.
    unsigned long long const held = internalBuffer_.size();
    // The value has to arrive in sequence without gaps, and a request with nothing left to read is
    // an error.
    util::assertion_check(offset == held && held < length, "valid chunk offset");
    unsigned long long const remaining = length - held;
    if (internalBuffer_.capacity() - held < remaining) {
        // For a length of 200000 the capacities asked for are 65536, 131072 and then 200000, as
        // the last doubling to 262144 is cut to the length. With exactly these capacities the
        // granted pieces are 65536, 65536 and 68928 octets.
        unsigned long long const wanted = std::min(length, std::max(2 * held, held + FIRST_GROWTH));
        internalBuffer_.reserve(wanted);
    }
    // A piece never reaches beyond the capacity, so the reader can write it straight behind the
    // octets held.
    size = std::min(remaining, static_cast<unsigned long long>(internalBuffer_.capacity()) - held);
    buffer = internalBuffer_.get() + held;
    return true;
}

void MXFGCSplitter::value(unsigned char const* bytes, unsigned long long size)
{
    if (state_ == State::SYSTEM) {
        valueTarget_->insert(valueTarget_->end(), bytes, bytes + size);
        return;
    }
    util::assertion_check(inEssence(), "expected value");
    // Each piece goes to the handler under the key of the current element, and nothing is kept.
    if (chunked_) {
        deliver(currentKey_, bytes, size);
        return;
    }
    storeEssenceValue(bytes, size);
}

void MXFGCSplitter::storeEssenceValue(unsigned char const* bytes, unsigned long long size)
{
    if (externalBuffer_ != nullptr) {
        // Subtracting the fill from the length, after checking that it is no larger, avoids a sum
        // that a huge size could overflow.
        util::assertion_check(externalFill_ <= externalLength_ && size <= externalLength_ - externalFill_,
                              "valid essence buffer size");
        unsigned char* const at = externalBuffer_ + externalFill_;
        // A reader that wrote straight into the buffer passes this very address, and then only the
        // fill count moves.
        if (bytes != at && size != 0)
            std::copy(bytes, bytes + size, at);
        externalFill_ += size;
        return;
    }
    unsigned long long const held = internalBuffer_.size();
    // A piece that begins right behind the held octets only needs the size raised; anything else
    // is copied by append. The null test keeps null bytes from matching a buffer that has no
    // storage yet.
    if (bytes == internalBuffer_.get() + held && bytes != nullptr) {
        // Read in place by the reader.
        util::assertion_check(size <= internalBuffer_.capacity() - held, "valid essence buffer size");
        internalBuffer_.resize(held + size);
        return;
    }
    internalBuffer_.append(bytes, bytes + size);
}

// The kind is worked out again from the key, so callers must pass the key of an element that
// startIndividualItem accepted; any other fails the assertion. Handlers must expect null data with
// a non-zero length, which is how an oversized element arrives.
void MXFGCSplitter::deliver(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    if (isPicture(key))
        essence_->pictureElement(key, data, length);
    else if (isSound(key))
        essence_->soundElement(key, data, length);
    else if (isData(key))
        essence_->dataElement(key, data, length);
    else if (isCompound(key))
        essence_->compoundElement(key, data, length);
    else
        util::assertion_check(false, "valid GC essence element key");
}
