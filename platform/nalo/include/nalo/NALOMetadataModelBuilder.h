// createNALOMetadataModel: the default header-metadata tree of an OP1a file that master metadata
// describes.
#pragma once

#include <memory>

class NALOMasterMetadata;
class Preface;

// Builds the complete tree from the source's getters and returns its Preface:
// - Preface with Identification 0 and a ContentStorage holding EssenceContainerData 0, package 0 a
//   MaterialPackage and package 1 a SourcePackage (its UID the one the EssenceContainerData links);
// - in each package: track 0 the timecode TimelineTrack (Sequence, component 0 a
//   TimecodeComponent), track 1 the picture TimelineTrack (Sequence, SourceClip), tracks 2 to N + 1
//   the sound tracks, then for DV (0x0202) a data track and, with hasANCData, a last ANC data track,
//   each a TimelineTrack with a Sequence holding one SourceClip; N is 1 for D-10 (0x0101), else
//   getChannelCount();
// - the source package's descriptor a MultipleDescriptor whose sub-descriptor 0 is the picture
//   descriptor, then N sound descriptors (one for D-10), then with hasANCData the ANC data
//   descriptor.
// Only properties that the essence format's header metadata carries are set: D-10 gets a CDCI
// picture descriptor and a plain sound descriptor; DV a CDCI picture descriptor and AES3 sound
// descriptors; MPEG HD (0x0203) an MPEG video descriptor and AES3 sound descriptors; AVC (0x0206) a
// CDCI picture descriptor and AES3 sound descriptors with ContainerDuration and
// SoundEssenceCoding. No names, no locators, no sub-descriptors of the picture. Instance UIDs are
// all distinct, derived from a fixed base so that one source always gives the same tree.
// Throws std::invalid_argument for an empty source, an essence format other than 0x0101, 0x0202,
// 0x0203 and 0x0206, or more than 255 channels (a content package counts its sound elements in one
// byte).
std::shared_ptr<Preface> createNALOMetadataModel(std::shared_ptr<NALOMasterMetadata> source);
