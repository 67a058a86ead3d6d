// MXFGCEssenceCoder: essence elements as KLV individual items.
#include <klvmxf/MXFGCEssenceCoder.h>

#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVHandler.h>
#include <util/assertion.h>

namespace {

// Passes essence elements on to output_ as KLV individual items, whole or in chunks. For chunks,
// wantsChunkedEssence() at offset 0 writes key and length and opens the item; the element calls
// that follow add data, and the one that reaches the announced total ends the item. Between
// chunks, wantsChunkedEssence() only checks that the caller and the stored state agree.
constexpr unsigned char CHOOSE_BY_LENGTH = 0x80;
constexpr unsigned char FOUR_OCTET_FORM = 0x83;
constexpr unsigned char EIGHT_OCTET_FORM = 0x87;
constexpr unsigned long long UNKNOWN_LENGTH = ~0ULL;

} // namespace

bool MXFGCEssenceCoder::wantsEssence(KLVKey const&, unsigned long long, unsigned char*&) { return true; }

void MXFGCEssenceCoder::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

void MXFGCEssenceCoder::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

void MXFGCEssenceCoder::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

void MXFGCEssenceCoder::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

void MXFGCEssenceCoder::changeBERLengthForm(unsigned char form) { form_ = form; }

unsigned char MXFGCEssenceCoder::announceForm(unsigned long long length)
{
    unsigned char form = form_;
    // The choice stays in the local variable; form_ keeps its value, so the next element is judged
    // by its own length.
    if (form == CHOOSE_BY_LENGTH)
        form = length <= LARGEST_FOUR_OCTET_LENGTH ? FOUR_OCTET_FORM : EIGHT_OCTET_FORM;
    output_.changeBERLengthForm(form);
    return form;
}

void MXFGCEssenceCoder::element(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    // A splitter hands over an element it could not read as a length without data; its value
    // cannot be written.
    util::assertion_check(data != nullptr || length == 0, "has essence data");
    if (!inChunkedElement()) {
        unsigned char const form = announceForm(length);
        KLVCoder::codeIndividualItem(output_, key, data, length, form);
        return;
    }
    util::assertion_check(key == chunkKey_, "correct chunked essence key");
    // chunkCoded_ never exceeds chunkTotal_, so the subtraction cannot wrap, as a sum with a huge
    // length could. With 6 of 10 octets coded, 4 more pass and 5 fail.
    util::assertion_check(length <= chunkTotal_ - chunkCoded_, "correct chunked length");
    chunkCoded_ += length;
    // An empty chunk sends no value event but still reaches the check below, which is how an
    // element of total length 0 gets its end.
    if (length != 0)
        output_.value(data, length);
    if (chunkCoded_ == chunkTotal_) {
        output_.endIndividualItem(key);
        // The default key marks that no chunked element is open.
        chunkKey_ = KLVKey();
    }
}

bool MXFGCEssenceCoder::wantsChunkedEssence(KLVKey const& key, unsigned long long length,
                                            unsigned long long& chunkOffset, unsigned long long&, unsigned char*&)
{
    if (chunkOffset == 0) {
        util::assertion_check(!inChunkedElement(), "not in chunked essence");
        // The length field goes out before the value: writing 0 for an unknown length would
        // leave an item whose value runs past its stated end.
        util::assertion_check(length != UNKNOWN_LENGTH, "known chunked essence length");
        // The form has to reach the output before the item starts, since the length field is
        // written there.
        announceForm(length);
        util::assertion_check(output_.startIndividualItem(key, length), "wants essence");
        chunkKey_ = key;
        chunkTotal_ = length;
        chunkCoded_ = 0;
        return true;
    }
    util::assertion_check(inChunkedElement() && key == chunkKey_, "in chunked essence");
    // Chunks come without gaps or repeats: after a first chunk of 4 octets the next offset has to
    // be 4.
    util::assertion_check(chunkOffset == chunkCoded_, "correct chunk offset");
    util::assertion_check(length == chunkTotal_, "correct chunked length");
    return true;
}
