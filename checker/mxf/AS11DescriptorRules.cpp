// The AS-11 rules of the source package's descriptors: picture operating points of both families,
// and the WAVE sound and multichannel-audio labels of AS11-X1.
#include <cstdint>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

#include "AS11Check.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

bool isAny(MXFRational const& rate, MXFRational const& a, MXFRational const& b) { return rate == a || rate == b; }

// Takes the first source package in storage order and ignores later ones. Entries of other kinds
// are skipped because the cast gives null for them.
std::shared_ptr<SourcePackage> firstSourcePackage(ContentStorage const& storage)
{
    for (std::size_t i = 0; i < storage.getPackageCount(); ++i)
        if (auto package = std::dynamic_pointer_cast<SourcePackage>(storage.getPackageAt(i)))
            return package;
    return nullptr;
}

// True when the set had no earlier member with the same value.
bool insertNew(std::set<MXFUID>& set, MXFUID const& value) { return set.insert(value).second; }

} // namespace

// Finds the picture and the sound descriptors, then applies the rules of the current family. It
// leaves the picture in picture_ and fills the four label sets, which start empty for each check.
// Without a source package it returns silently and picture_ stays null.
void AS11Check::checkSourcePackage(ContentStorage const& storage)
{
    auto const package = firstSourcePackage(storage);
    if (!package)
        return;
    auto const descriptor = package->getDescriptor();
    std::vector<std::shared_ptr<SoundDescriptor>> sounds;
    // A null descriptor also ends up in the else branch, where the cast gives null again and no
    // picture rule runs.
    if (auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor>(descriptor)) {
        if (!isX1() && !multiple->hasContainerDuration())
            warning(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing MultipleDescriptor.ContainerDuration");
        for (std::size_t i = 0; i < multiple->getSubDescriptorCount(); ++i) {
            auto const sub = multiple->getSubDescriptorAt(i);
            if (!sub)
                continue;
            // The first picture sub-descriptor wins. Other kinds leave picture_ null, so a picture
            // further down the list can still be found.
            if (!picture_)
                picture_ = std::dynamic_pointer_cast<PictureDescriptor>(sub);
            // This applies to every sub-descriptor, pictures and sounds alike, and only warns.
            if (!isX1() && !sub->hasContainerDuration())
                warning(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing FileDescriptor.ContainerDuration");
            if (auto sound = std::dynamic_pointer_cast<SoundDescriptor>(sub))
                sounds.push_back(std::move(sound));
        }
    } else {
        picture_ = std::dynamic_pointer_cast<PictureDescriptor>(descriptor);
        if (picture_ && !isX1() && !picture_->hasContainerDuration())
            warning(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing PictureDescriptor.ContainerDuration");
    }

    if (picture_) {
        if (isX1())
            checkX1Picture(*picture_);
        else
            checkAVCPicture(*picture_);
        // The two families have opposite rules: the AVC family requires the active format
        // descriptor and X1 forbids it.
        if (!isX1() && !picture_->hasActiveFormatDescriptor())
            error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing PictureDescriptor.ActiveFormatDescriptor");
        if (isX1() && picture_->hasActiveFormatDescriptor())
            error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "unexpected PictureDescriptor.ActiveFormatDescriptor");
    }
    if (!isX1())
        return;

    // All sounds are visited before any reference is resolved, because a channel label in one
    // descriptor may name a group that is declared in another. Resolving inside checkX1Sound would
    // report such a group as missing.
    for (auto const& sound : sounds)
        checkX1Sound(*sound);
    // One error stands for all missing groups. With references to A, B and C and only A declared,
    // B is reported and the loop ends.
    for (MXFUID const& group : referencedSoundfieldGroups_)
        if (soundfieldGroups_.count(group) == 0) {
            error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE,
                  "AudioChannelLabelSubDescriptor.SoundFieldGroup references a non-existent sound field group");
            break;
        }
    for (MXFUID const& group : referencedGroupsOfSoundfieldGroups_)
        if (groupsOfSoundfieldGroups_.count(group) == 0) {
            error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "SoundfieldGroupLabelSubDescriptor.GroupOfSoundfieldGroups "
                                                      "references a non-existent group of sound field groups");
            break;
        }
}

// The frame layout selects the operating point: 0 means whole frames of 1280x720, anything else
// means fields of 1920x540, the height being that of one field of a 1080-line picture. Each rule
// reports on its own, so one picture can give several errors.
void AS11Check::checkAVCPicture(PictureDescriptor const& picture)
{
    // A picture without an essence coding passes; only a coding that is present is compared.
    if (picture.hasPictureEssenceCoding() && !(AVC_HIGH_422_INTRA_CLASS100_MASK == picture.getPictureEssenceCoding()))
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "unsupported picture essence coding for AS11 AVC");
    bool const fieldBased = picture.getFrameLayout() != 0;
    std::uint32_t const width = fieldBased ? 1920 : 1280;
    std::uint32_t const height = fieldBased ? 540 : 720;
    if (picture.getDisplayWidth() != width)
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "display width must be " + std::to_string(width));
    if (picture.getDisplayHeight() != height)
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "display height must be " + std::to_string(height));
    // The rate counts frames even for field-based pictures, so 50i is stored as 25/1 and 59.94i as
    // 30000/1001. A field-based picture at 50/1 is therefore refused.
    MXFRational const rate = picture.getSampleRate();
    if (fieldBased && !isAny(rate, EDIT_RATE_25_1, EDIT_RATE_30000_1001))
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "sample rate must be 50i or 59.94i");
    if (!fieldBased && !isAny(rate, EDIT_RATE_50_1, EDIT_RATE_60000_1001))
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "sample rate must be 50p or 59.94p");
}

// Checks the UHD operating point, then the AVC sub-descriptor and the colour metadata, and last
// the values that only a CDCI descriptor has. The CDCI part comes last because it may return
// early, which must not suppress the other errors.
void AS11Check::checkX1Picture(PictureDescriptor const& picture)
{
    if (picture.getDisplayWidth() != 3840)
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "display width must be 3840");
    if (picture.getDisplayHeight() != 2160)
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "display height must be 2160");
    if (!isAny(picture.getSampleRate(), EDIT_RATE_25_1, EDIT_RATE_50_1))
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "sample rate must be 25p or 50p");

    // The loop stops at the first AVC sub-descriptor, so only that one's profile is judged.
    std::shared_ptr<AVCVideoSubDescriptor> avc;
    for (std::size_t i = 0; !avc && i < picture.getGenericSubDescriptorCount(); ++i)
        avc = std::dynamic_pointer_cast<AVCVideoSubDescriptor>(picture.getGenericSubDescriptorAt(i));
    if (!avc)
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing AVCVideoSubDescriptor");
    else if (avc->getProfile() != 122 && avc->getProfile() != 110)
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "valid AVCVideoSubDescriptor.Profile");

    // The presence test comes first because the value is dereferenced after it. Both an absent
    // value and 0 are accepted.
    if (picture.hasSignalStandard() && *picture.getSignalStandard() != 0)
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "PictureDescriptor.SignalStandard must be not set or 0");
    // This and the next two properties only have to be present; their values are not compared. The
    // capture gamma is reported under the name TransferCharacteristic.
    if (!picture.hasCaptureGamma())
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing PictureDescriptor.TransferCharacteristic");
    if (!picture.hasColourPrimaries())
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing PictureDescriptor.ColourPrimaries");
    if (!picture.hasCodingEquations())
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing PictureDescriptor.CodingEquations");

    // Subsampling and component depth exist only on the CDCI class. The pointer form of the cast
    // gives null for any other picture, which ends the check after one error.
    auto const cdci = dynamic_cast<CDCIPictureDescriptor const*>(&picture);
    if (cdci == nullptr) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "PictureDescriptor is not a CDCIPictureDescriptor");
        return;
    }
    if (!cdci->hasVerticalSubsampling()) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing CDCIPictureDescriptor.VerticalSubsampling");
        return;
    }
    std::uint32_t const horizontal = cdci->getHorizontalSubsampling();
    std::uint32_t const vertical = cdci->getVerticalSubsampling();
    // Horizontal 2 with vertical 1 is 4:2:2, and with vertical 2 it is 4:2:0. Any other pair, such
    // as 1 and 1 for 4:4:4, is an error.
    if (horizontal != 2 || (vertical != 2 && vertical != 1))
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "invalid CDCIPictureDescriptor.Subsampling");
    if (cdci->getComponentDepth() != 10)
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "invalid CDCIPictureDescriptor.ComponentDepth");
}

// Checks one sound descriptor and collects its label identifiers in the member sets. References
// are only recorded here; checkSourcePackage resolves them after the last sound. A descriptor that
// is not WAVE returns before its labels are read, so groups declared there do not count as
// declared.
void AS11Check::checkX1Sound(SoundDescriptor const& sound)
{
    if (dynamic_cast<WaveAudioDescriptor const*>(&sound) == nullptr) {
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "SoundDescriptor is not a WaveDescriptor");
        return;
    }
    if (sound.getQuantizationBits() != 24)
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "WaveAudioDescriptor.QuantizationBits must be 24");
    MXFRational const rate = sound.getAudioSamplingRate();
    // Cross-multiplying avoids a division and accepts unreduced rates: 96000/2 passes because 2 *
    // 48000 is 96000, while 44100/1 fails. Without the zero test 0/0 would pass, since both sides
    // would be 0. The 64-bit casts keep a large denominator from overflowing the product.
    if (rate.denominator == 0 || std::int64_t(rate.denominator) * 48000 != std::int64_t(rate.numerator))
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "WaveAudioDescriptor.AudioSamplingRate must be 48 kHz");
    // Without a sub-descriptor list the label rules do not apply, and that includes the channel
    // count at the end.
    if (!sound.hasGenericSubDescriptors())
        return;

    // This count belongs to one descriptor, unlike the sets, which grow over all of them.
    std::uint64_t channelLabels = 0;
    for (std::size_t i = 0; i < sound.getGenericSubDescriptorCount(); ++i) {
        auto const sub = sound.getGenericSubDescriptorAt(i);
        if (auto const channel = std::dynamic_pointer_cast<AudioChannelLabelSubDescriptor>(sub)) {
            ++channelLabels;
            if (channel->hasSoundfieldGroup())
                referencedSoundfieldGroups_.insert(channel->getSoundfieldGroup());
            else
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing AudioChannelLabelSubDescriptor.SoundFieldGroup");
            if (!channel->hasTagName())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing AudioChannelLabelSubDescriptor.TagName");
            if (!channel->hasChannelID())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing AudioChannelLabelSubDescriptor.ChannelID");
            // Language belongs to the soundfield group and the channel ID to the single channel.
            // The three label kinds are checked accordingly: what one requires, the others must
            // not carry.
            if (channel->hasSpokenLanguage())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "unexpected AudioChannelLabelSubDescriptor.SpokenLanguage");
        }
        if (auto const group = std::dynamic_pointer_cast<SoundfieldGroupLabelSubDescriptor>(sub)) {
            // The set is shared by all sound descriptors, so a LinkID used twice is an error even
            // when the two groups sit in different descriptors.
            if (!insertNew(soundfieldGroups_, group->getLinkID()))
                error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "duplicate SoundfieldGroupLabelSubDescriptor.LinkID");
            auto const groups = group->getGroupOfSoundfieldGroups();
            if (groups.empty())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE,
                      "missing SoundfieldGroupLabelSubDescriptor.GroupOfSoundfieldGroups");
            // A soundfield group may name several groups of groups, and all of them are recorded.
            // An empty list has been reported above and adds nothing.
            referencedGroupsOfSoundfieldGroups_.insert(groups.begin(), groups.end());
            if (!group->hasTagName())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing SoundfieldGroupLabelSubDescriptor.TagName");
            if (!group->hasSpokenLanguage())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing SoundfieldGroupLabelSubDescriptor.SpokenLanguage");
            if (group->hasChannelID())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "unexpected SoundfieldGroupLabelSubDescriptor.ChannelID");
        }
        if (auto const groups = std::dynamic_pointer_cast<GroupOfSoundfieldGroupsLabelSubDescriptor>(sub)) {
            // A repeated LinkID is not reported here, unlike for soundfield groups; the set simply
            // keeps one copy.
            groupsOfSoundfieldGroups_.insert(groups->getLinkID());
            if (!groups->hasTagName())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing GroupOfSoundfieldGroupsLabelSubDescriptor.TagName");
            if (groups->hasChannelID())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE,
                      "unexpected GroupOfSoundfieldGroupsLabelSubDescriptor.ChannelID");
            if (groups->hasSpokenLanguage())
                error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE,
                      "unexpected GroupOfSoundfieldGroupsLabelSubDescriptor.SpokenLanguage");
        }
    }
    // Only channel labels count, not group labels: a descriptor with 4 channels, 3 channel labels
    // and 1 group label is an error.
    if (sound.getChannelCount() != channelLabels)
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "incorrect number of AudioChannelLabelSubDescriptor");
}
