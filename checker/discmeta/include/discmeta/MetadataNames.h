// Element, attribute and namespace names of the metadata documents that travel with a clip.
// Names are compared as whole texts, byte for byte and case-sensitively ("LastUpdate" is an
// element of the non-real-time metadata, "lastUpdate" an attribute of its root).
#pragma once

#include <cstddef>
#include <string>

// Management files of a clip volume.
namespace MetadataFileNames {
// The inline const strings of this header are one shared object for all files that include it.
// They are built at run time, so they cannot serve as case labels; a name is chosen by comparing
// strings. A file name does not settle the kind of a document either: XmlFileKind goes by root
// element and namespace.
inline const std::string DiscMeta = "DISCMETA.XML";
inline const std::string MediaPro = "MEDIAPRO.XML";
inline const std::string Cueup = "CUEUP.XML";
} // namespace MetadataFileNames

// Names of the common type library that all documents share.
namespace CommonTypeNames {
inline const std::string value = "value";       // attribute carrying the value of simple elements
inline const std::string Alias = "Alias";       // element inside a title
inline const std::string usAscii = "usAscii";   // attribute of a title
// libxml2 keeps a namespace prefix apart from an attribute's name, so a lookup compares "lang";
// the text "xml:lang" would match nothing.
inline const std::string lang = "lang";         // local name of xml:lang on an alias
} // namespace CommonTypeNames

namespace MediaProfileNames {
namespace element {
// MediaProfileParser::parse demands this root name together with MetadataNamespaces::mediaProfile
// and refuses the document otherwise.
inline const std::string MediaProfile = "MediaProfile";
inline const std::string Properties = "Properties";
// The record has no field for this level: the Material entries sit directly in
// MediaProfile::materials, in document order.
inline const std::string Contents = "Contents";
inline const std::string Material = "Material";
inline const std::string System = "System";
inline const std::string Attached = "Attached";
inline const std::string Metadata = "Metadata";
// Component and Proxy entries share the record type SubEssence, which has no field for the element
// name. After parsing, only the list that holds an entry tells the two apart.
inline const std::string Component = "Component";
inline const std::string Proxy = "Proxy";
inline const std::string RelevantInfo = "RelevantInfo";
} // namespace element
namespace attribute {
// Kept in the record as the document's text, whereas "date" below becomes an MXFTimestamp.
inline const std::string createdAt = "createdAt";
// The record's version is the argument of MediaProfileParser::parse, so a caller that wants this
// attribute's text there has to pass it in.
inline const std::string version = "version";
// Until this attribute is read the record holds DefaultBaseUri, "./".
inline const std::string baseUri = "baseUri";
inline const std::string systemId = "systemId";
inline const std::string systemKind = "systemKind";
inline const std::string masterVersion = "masterVersion";
inline const std::string mediaId = "mediaId";
inline const std::string mediaKind = "mediaKind";
inline const std::string mediaName = "mediaName";
inline const std::string type = "type";
// The size of a Component or Proxy is read as unsigned 32-bit although its field is 64 bits wide,
// so 4294967295 is the largest value it can take.
inline const std::string fileSize = "fileSize";
inline const std::string date = "date";
inline const std::string uri = "uri";
inline const std::string videoType = "videoType";
inline const std::string videoAvgRate = "videoAvgRate";
inline const std::string audioType = "audioType";
inline const std::string audioAvgRate = "audioAvgRate";
inline const std::string fps = "fps";
inline const std::string dur = "dur";
inline const std::string ch = "ch";
inline const std::string videoCh = "videoCh";
inline const std::string aspectRatio = "aspectRatio";
// The record's offset is a plain number that starts at 0, not an optional, so a reader of the
// record cannot tell a missing offset from a written 0.
inline const std::string offset = "offset";
inline const std::string umid = "umid";
// Holds a UMID, not a flag or a file name: the material record keeps it as an optional UMID beside
// its own "umid".
inline const std::string original = "original";
inline const std::string title = "title";
inline const std::string status = "status";
// The MediaProfile record has no member for this attribute, unlike createdAt.
inline const std::string lastUpdate = "lastUpdate";
} // namespace attribute
} // namespace MediaProfileNames

namespace DiscMetaNames {
namespace element {
// The same identifier in MetadataFileNames is "DISCMETA.XML", while this one is the root element
// "DiscMeta". Opening both namespaces with using directives makes the plain name ambiguous, so
// qualify it.
inline const std::string DiscMeta = "DiscMeta";
inline const std::string KestoIdRef = "KestoIdRef";
inline const std::string InitializedDate = "InitializedDate";
inline const std::string MainTitle = "MainTitle";
inline const std::string SubTitle = "SubTitle";
inline const std::string DiscKeyFrame = "DiscKeyFrame";
inline const std::string UserSpecificDate = "UserSpecificDate";
inline const std::string UserDiscId = "UserDiscId";
inline const std::string Description = "Description";
} // namespace element
namespace attribute {
inline const std::string clipId = "clipId";
inline const std::string uri = "uri";
inline const std::string umid = "umid";
inline const std::string frameCount = "frameCount";
inline const std::string type = "type";
} // namespace attribute
} // namespace DiscMetaNames

namespace CueupInfoNames {
namespace element {
// All lower case, unlike the enumerator XmlFileKind::CueupInfo and the constant
// MetadataNamespaces::cueupInfo; a text "CueupInfo" does not match.
inline const std::string cueupinfo = "cueupinfo";
inline const std::string history = "history";
inline const std::string clip = "clip";
inline const std::string sequential = "sequential";
} // namespace element
namespace attribute {
inline const std::string uri = "uri";
inline const std::string umid = "umid";
inline const std::string ftc = "ftc";
} // namespace attribute
} // namespace CueupInfoNames

namespace NonRealTimeMetaNames {
namespace element {
inline const std::string NonRealTimeMeta = "NonRealTimeMeta";
inline const std::string TargetMaterial = "TargetMaterial";
inline const std::string Duration = "Duration";
// LTCChangeTableCalculator rebuilds the timecode of each frame from the entries of this table. An
// empty table is a fatal error, and so is running past a last entry that is not "end".
inline const std::string LtcChangeTable = "LtcChangeTable";
inline const std::string LtcChange = "LtcChange";
inline const std::string CreationDate = "CreationDate";
inline const std::string LastUpdate = "LastUpdate";
inline const std::string TypicalUbit = "TypicalUbit";
inline const std::string KeyFrame = "KeyFrame";
// Each table name below is the name of its entry element plus "Table". Since "BodyUmidBasicChange"
// begins "BodyUmidBasicChangeTable", a prefix comparison would take the table for an entry;
// compare the whole name.
inline const std::string BodyUmidBasicChangeTable = "BodyUmidBasicChangeTable";
inline const std::string BodyUmidWhenChangeTable = "BodyUmidWhenChangeTable";
inline const std::string BodyUmidWhereChangeTable = "BodyUmidWhereChangeTable";
inline const std::string BodyUmidWhoChangeTable = "BodyUmidWhoChangeTable";
inline const std::string BodyUmidBasicChange = "BodyUmidBasicChange";
inline const std::string BodyUmidWhenChange = "BodyUmidWhenChange";
inline const std::string BodyUmidWhereChange = "BodyUmidWhereChange";
inline const std::string BodyUmidWhoChange = "BodyUmidWhoChange";
inline const std::string KlvPacketTable = "KlvPacketTable";
inline const std::string KlvPacket = "KlvPacket";
inline const std::string VideoFormat = "VideoFormat";
inline const std::string VideoRecPort = "VideoRecPort";
inline const std::string VideoFrame = "VideoFrame";
inline const std::string VideoLayout = "VideoLayout";
inline const std::string PullDownSetting = "PullDownSetting";
inline const std::string AudioFormat = "AudioFormat";
inline const std::string AudioRecPort = "AudioRecPort";
inline const std::string SubStream = "SubStream";
inline const std::string Device = "Device";
inline const std::string Camera = "Camera";
inline const std::string Lens = "Lens";
inline const std::string Element = "Element";
inline const std::string Creator = "Creator";
inline const std::string Title = "Title";
inline const std::string Description = "Description";
inline const std::string RecordingMode = "RecordingMode";
inline const std::string AcquisitionRecord = "AcquisitionRecord";
inline const std::string Package = "Package";
inline const std::string Group = "Group";
inline const std::string Item = "Item";
inline const std::string Stereoscopic3D = "Stereoscopic3D";
inline const std::string OriginalMaterial = "OriginalMaterial";
inline const std::string RelevantFiles = "RelevantFiles";
inline const std::string RelatedTo = "RelatedTo";
inline const std::string PlanningMetadataRef = "PlanningMetadataRef";
inline const std::string UserDescriptiveMetadata = "UserDescriptiveMetadata";
inline const std::string Meta = "Meta";
inline const std::string ExtendedContents = "ExtendedContents";
} // namespace element
namespace attribute {
inline const std::string lastUpdate = "lastUpdate";
inline const std::string umidRef = "umidRef";
inline const std::string status = "status";
inline const std::string nameOfCreation = "nameOfCreation";
// The calculator works with 24, 25 or 30. A 0 is refused by init, while another value such as 50
// passes init and fails only when the first timecode value is read.
inline const std::string tcFps = "tcFps";
inline const std::string halfStep = "halfStep";
// A factor of 0 is refused by init. Five flag bits carry the sub-frame index, which gives 32
// values (0 to 31), so a factor of 33 fails for frames inside a run.
inline const std::string subFrames = "subFrames";
inline const std::string reading = "reading";
// The last entry's count is also the upper limit of LTCChangeTableCalculator::setFrame: with 250
// there, frames -1 to 250 are accepted.
inline const std::string frameCount = "frameCount";
inline const std::string key = "key";
inline const std::string lengthValue = "lengthValue";
inline const std::string numOfChannel = "numOfChannel";
inline const std::string port = "port";
inline const std::string trackDst = "trackDst";
// Read through videoRecPortAngleByText. The word "angle" is also a key of
// relatedFileRelationByText, but there it is the text of a "rel" attribute and not an attribute
// name.
inline const std::string angle = "angle";
// The accepted texts are the keys of nrtVideoCodecTable, valued by position. A name inserted in
// the middle of that table therefore shifts the values of those after it.
inline const std::string videoCodec = "videoCodec";
inline const std::string avgRate = "avgRate";
inline const std::string captureFps = "captureFps";
inline const std::string recFps = "recFps";
inline const std::string formatFps = "formatFps";
inline const std::string pixel = "pixel";
inline const std::string numOfVerticalLine = "numOfVerticalLine";
inline const std::string aspectRatio = "aspectRatio";
inline const std::string pixelAspect = "pixelAspect";
inline const std::string flip = "flip";
inline const std::string pullDownKind = "pullDownKind";
inline const std::string aFramePhase = "aFramePhase";
inline const std::string clipBegin = "clipBegin";
inline const std::string basebandSpec = "basebandSpec";
inline const std::string audioCodec = "audioCodec";
inline const std::string samplingRate = "samplingRate";
inline const std::string codec = "codec";
inline const std::string name = "name";
// The enum behind this attribute gives left, right and center the same numbers as
// VideoRecPortAngle (0, 1, 2) and adds all as 3, so a bare number does not tell which of the two
// attributes it came from.
inline const std::string eye = "eye";
inline const std::string pairWith = "pairWith";
inline const std::string association = "association";
inline const std::string umid = "umid";
inline const std::string file = "file";
// Only the leading word selects the relation, so a text that begins with "subStream" gives 2
// whatever follows. The resolution behind it is looked up separately, and there a text other than
// the known ones throws.
inline const std::string rel = "rel";
inline const std::string assignId = "assignId";
inline const std::string content = "content";
inline const std::string numOfVideoCh = "numOfVideoCh";
inline const std::string audioAvgRate = "audioAvgRate";
inline const std::string numOfAudioCh = "numOfAudioCh";
inline const std::string subStreamUmid = "subStreamUmid";
inline const std::string duration = "duration";
inline const std::string manufacturer = "manufacturer";
inline const std::string modelName = "modelName";
inline const std::string serialNo = "serialNo";
inline const std::string hardware = "hardware";
inline const std::string software = "software";
inline const std::string cacheRec = "cacheRec";
// On RecordingMode this text is looked up in recordingModeKindByText; the "type" attributes of the
// other documents have constants and value sets of their own.
inline const std::string type = "type";
} // namespace attribute
} // namespace NonRealTimeMetaNames

// The SMIL edit list, take information and clip information documents.
namespace EditListNames {
namespace element {
// Edit list, take information and clip information all have this root element, so its name alone
// cannot tell them apart; edlKindOfNamespace decides by the root's namespace.
inline const std::string smil = "smil";
inline const std::string head = "head";
inline const std::string body = "body";
inline const std::string trackBuffer = "trackBuffer";
inline const std::string initialBuffer = "initialBuffer";
inline const std::string meta = "meta";
inline const std::string metadata = "metadata";
// The trailing underscore is only in the C++ name, because switch is a keyword; the element text
// has none.
inline const std::string switch_ = "switch";
inline const std::string ref = "ref";
inline const std::string par = "par";
inline const std::string video = "video";
inline const std::string audio = "audio";
inline const std::string metastream = "metastream";
inline const std::string animate = "animate";
} // namespace element
namespace attribute {
inline const std::string umid = "umid";
inline const std::string video = "video";   // of trackBuffer and initialBuffer
inline const std::string audio = "audio";   // of trackBuffer and initialBuffer
inline const std::string name = "name";
inline const std::string content = "content";
// May hold a UMID URN instead of a location; test for UmidUrnPrefix before treating the text as a
// path.
inline const std::string src = "src";
inline const std::string systemComponent = "systemComponent";
// In SMIL, clipBegin and clipEnd cut a section out of the media itself, whereas begin and end
// place the object on the presentation's timeline. Swapping the pairs still yields valid times but
// a different edit.
inline const std::string clipBegin = "clipBegin";
inline const std::string clipEnd = "clipEnd";
inline const std::string begin = "begin";
inline const std::string end = "end";
inline const std::string header = "header";
inline const std::string id = "id";
inline const std::string title = "title";
inline const std::string alt = "alt";
inline const std::string type = "type";
inline const std::string aspectRatio = "aspectRatio";
inline const std::string decBegin = "decBegin";
inline const std::string decEnd = "decEnd";
inline const std::string preDecDur = "preDecDur";
inline const std::string postDecDur = "postDecDur";
inline const std::string trackSrc = "trackSrc";
inline const std::string trackDst = "trackDst";
inline const std::string soundLevel = "soundLevel";
inline const std::string attributeName = "attributeName";
inline const std::string from = "from";
inline const std::string to = "to";
// EdlCalcMode knows only discrete (0) and linear (1), so SMIL's further modes, such as "paced",
// have no value there.
inline const std::string calcMode = "calcMode";
} // namespace attribute
} // namespace EditListNames

// Root namespaces of the documents; compared as whole texts.
namespace MetadataNamespaces {
// The version is part of the text, and texts are compared whole, so a document of another schema
// version does not match this constant.
inline const std::string discMeta = "urn:schemas-merid:discMeta:ver.2.00";
// Carries no version, unlike the URNs around it, so the namespace cannot tell one media profile
// version from another.
inline const std::string mediaProfile = "http://xmlns.merid.com/pro/metadata/mediaprofile";
inline const std::string cueupInfo = "urn:schemas-merid:cueupinfo:ver.2.10";
inline const std::string nonRealTimeMeta = "urn:schemas-merid:nonRealTimeMeta:ver.2.20";
inline const std::string edl = "urn:schemas-merid:edl:ver.2.10";
// The three names below are built from edl, so a change of its version reaches them all. This one
// becomes "urn:schemas-merid:edl:ver.2.10:editList". A prefix test against edl would accept all
// three, so it cannot tell the kinds apart.
inline const std::string editList = edl + ":editList";
inline const std::string takeInfo = edl + ":takeInfo";
inline const std::string clipInfo = edl + ":clipInfo";
inline const std::string lib = "urn:schemas-merid:lib:ver.2.00";
} // namespace MetadataNamespaces

// Clip status of a media profile material and of the non-real-time metadata's target material
// (the target material allows the first three).
namespace ClipStatusNames {
inline const std::string OK = "OK";
inline const std::string NG = "NG";
inline const std::string KEEP = "KEEP";
// A written status text, not the absence of the attribute; it lies outside the three that the
// target material allows.
inline const std::string none = "none";
} // namespace ClipStatusNames

// The kind of an edit-list document as the media-object resolution names it.
namespace EditListKindNames {
// These words repeat the endings of the edit-list namespaces but are separate literals, so
// renaming one side leaves the other as it was.
inline const std::string unknown = "unknown";
inline const std::string edl = "edl";
inline const std::string editList = "editList";
inline const std::string takeInfo = "takeInfo";
inline const std::string clipInfo = "clipInfo";
} // namespace EditListKindNames

// Sound level of a ref or audio media object without a soundLevel attribute.
inline const std::string DefaultSoundLevel = "100%";
// A media object source given as an SMPTE 330M UMID URN begins with this.
inline const std::string UmidUrnPrefix = "urn:smpte:umid:";
// Taken from the prefix, so the two cannot drift apart; here it is 15. In a source that begins
// with the prefix, the UMID digits start at index 15, just after the last colon. Check the prefix
// first, since substr throws std::out_of_range when a text is shorter than the start index.
inline const std::size_t UmidUrnPrefixLength = UmidUrnPrefix.size();
// Base location of a media profile until its baseUri attribute is read.
inline const std::string DefaultBaseUri = "./";
