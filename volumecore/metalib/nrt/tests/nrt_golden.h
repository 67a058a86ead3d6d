// Documents the writer must produce for the record of makeFullRecord (pretty form, tabs).
#pragma once

namespace nrt_testing {

// Version 200/200: every element of the record.
inline constexpr char kGolden200[] = R"NRT(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-merid:nonRealTimeMeta:ver.2.00" xmlns:tamo="urn:schemas-tamo-com:pro:nrtExtention:2003" xmlns:lib="urn:schemas-merid:lib:ver.2.00" lastUpdate="2026-01-02T03:04:05+09:00">
	<TargetMaterial umidRef="101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F" status="OK"/>
	<Duration value="300"/>
	<LtcChangeTable tcFps="25" halfStep="true">
		<LtcChange frameCount="0" value="00000010" status="increment"/>
		<LtcChange frameCount="299" value="24590010" status="end"/>
	</LtcChangeTable>
	<CreationDate value="2026-01-02T03:04:05Z"/>
	<LastUpdate value="2026-01-03T00:00:00-05:30"/>
	<TypicalUbit value="A0A1A2A3A4A5A6A7"/>
	<KeyFrame frameCount="12"/>
	<BodyUmidBasicChangeTable>
		<BodyUmidBasicChange frameCount="0" value="202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F" status="start"/>
		<BodyUmidBasicChange frameCount="150" value="404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F" status="over"/>
	</BodyUmidBasicChangeTable>
	<BodyUmidWhenChangeTable>
		<BodyUmidWhenChange frameCount="0" value="0102030405060708" status="increment"/>
		<BodyUmidWhenChange frameCount="299" value="1112131415161718" status="end"/>
	</BodyUmidWhenChangeTable>
	<BodyUmidWhereChangeTable>
		<BodyUmidWhereChange frameCount="0" value="3132333435363738393A3B3C" status="start"/>
	</BodyUmidWhereChangeTable>
	<BodyUmidWhoChangeTable>
		<BodyUmidWhoChange frameCount="0" value="5152535455565758595A5B5C" status="start"/>
	</BodyUmidWhoChangeTable>
	<KlvPacketTable>
		<KlvPacket frameCount="10" key="606162636465666768696A6B6C6D6E6F" lengthValue="03ABCDEF" status="start"/>
		<KlvPacket frameCount="20" key="707172737475767778797A7B7C7D7E7F" lengthValue="015A" status="spot"/>
	</KlvPacketTable>
	<VideoFormat numOfChannel="2">
		<VideoRecPort port="DIGITAL-COMPONENT" trackDst="CH1;CH2" angle="front"/>
		<VideoRecPort port="SDTI-CP" trackDst="CH3;CH4"/>
		<VideoFrame videoCodec="MPEG2HD50_1920_1080_422P@HL" captureFps="59.94i" recFps="59.94" formatFps="59.94i"/>
		<VideoLayout pixel="1920" numOfVerticalLine="1080" aspectRatio="16:9" pixelAspect="1:1" flip="none">
			<PullDownSetting pullDownKind="2-3" aFramePhase="01"/>
		</VideoLayout>
	</VideoFormat>
	<AudioFormat numOfChannel="2">
		<AudioRecPort port="AES-EBU" audioCodec="LPCM24" trackDst="CH1" samplingRate="48000"/>
		<AudioRecPort port="AES-EBU" audioCodec="LPCM24" trackDst="CH2" samplingRate="48000"/>
	</AudioFormat>
	<SubStream codec="RV-SubStream"/>
	<tamo:Camera>
		<tamo:CameraLayout pixel="1920" numOfVerticalLine="1080" ImageRev="true" blackSetUpLevel="7"/>
		<tamo:Lenz value="L-100"/>
		<tamo:CamDevice>
			<tamo:CamElement hardware="CamHw" software="1.0"/>
		</tamo:CamDevice>
	</tamo:Camera>
	<Device manufacturer="Maker" modelName="Model-X" serialNo="SN001">
		<Element hardware="HW1" software="SW1"/>
		<Element hardware="HW2" software="SW2"/>
	</Device>
	<Camera manufacturer="CamMaker" modelName="CamModel" serialNo="CS01">
		<Element hardware="CH" software="CS"/>
	</Camera>
	<Lens manufacturer="LensMaker" modelName="LensModel" serialNo="LS01">
		<Element hardware="LH" software="LSW"/>
	</Lens>
	<Creator name="A &amp; B &lt;1&gt;"/>
	<Title usAscii="Title">
		<lib:Alias xml:lang="en">Alias &quot;Title&quot;</lib:Alias>
	</Title>
	<Description>Description text</Description>
	<tamo:Gps ref="gps/track.gpx"/>
	<RecordingMode type="normal" cacheRec="false"/>
	<AcquisitionRecord>
		<Package type="T" file="F" name="N"/>
		<Group name="G">
			<Item name="I1" value="V1"/>
			<Item name="I2" value="V2"/>
		</Group>
	</AcquisitionRecord>
	<Stereoscopic3D eye="left" pairWith="808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"/>
	<OriginalMaterial umidRef="909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAF" clipBegin="5"/>
	<RelevantFiles>
		<RelatedTo umid="B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECF" file="A.MXF" rel="proxy"/>
	</RelevantFiles>
	<PlanningMetadataRef file="P.XML" assignId="ID1"/>
	<UserDescriptiveMetadata>
		<Meta name="k" content="v"/>
	</UserDescriptiveMetadata>
	<ExtendedContents>
		<cdl:ColorCorrectionCollection xmlns:cdl="urn:ASC:CDL:v1.01">
			<cdl:Description>Coll</cdl:Description>
			<cdl:InputDescription>in</cdl:InputDescription>
			<cdl:ViewingDescription>view</cdl:ViewingDescription>
			<cdl:ColorCorrection id="cc1">
				<cdl:Description>d1</cdl:Description>
				<cdl:SOPNode>
					<cdl:Slope>1.0000 0.5 2</cdl:Slope>
					<cdl:Offset>-0.125 0.0 0.25</cdl:Offset>
					<cdl:Power>1.50 1.0 0.75</cdl:Power>
				</cdl:SOPNode>
				<cdl:ASC_SAT>
					<cdl:Saturation>1.25</cdl:Saturation>
				</cdl:ASC_SAT>
			</cdl:ColorCorrection>
		</cdl:ColorCorrectionCollection>
	</ExtendedContents>
</NonRealTimeMeta>
)NRT";

// Version 140/140: no Camera, OriginalMaterial, RelevantFiles or ExtendedContents; only the first
// video port, no trackDst, angle, samplingRate or flip; Lens with its model name only.
inline constexpr char kGolden140[] = R"NRT(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-merid:nonRealTimeMeta:ver.1.40" xmlns:tamo="urn:schemas-tamo-com:pro:nrtExtention:2003" xmlns:lib="urn:schemas-merid:lib:ver.1.40" lastUpdate="2026-01-02T03:04:05+09:00">
	<TargetMaterial umidRef="101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F" status="OK"/>
	<Duration value="300"/>
	<LtcChangeTable tcFps="25" halfStep="true">
		<LtcChange frameCount="0" value="00000010" status="increment"/>
		<LtcChange frameCount="299" value="24590010" status="end"/>
	</LtcChangeTable>
	<CreationDate value="2026-01-02T03:04:05Z"/>
	<LastUpdate value="2026-01-03T00:00:00-05:30"/>
	<TypicalUbit value="A0A1A2A3A4A5A6A7"/>
	<KeyFrame frameCount="12"/>
	<BodyUmidBasicChangeTable>
		<BodyUmidBasicChange frameCount="0" value="202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F" status="start"/>
		<BodyUmidBasicChange frameCount="150" value="404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F" status="over"/>
	</BodyUmidBasicChangeTable>
	<BodyUmidWhenChangeTable>
		<BodyUmidWhenChange frameCount="0" value="0102030405060708" status="increment"/>
		<BodyUmidWhenChange frameCount="299" value="1112131415161718" status="end"/>
	</BodyUmidWhenChangeTable>
	<BodyUmidWhereChangeTable>
		<BodyUmidWhereChange frameCount="0" value="3132333435363738393A3B3C" status="start"/>
	</BodyUmidWhereChangeTable>
	<BodyUmidWhoChangeTable>
		<BodyUmidWhoChange frameCount="0" value="5152535455565758595A5B5C" status="start"/>
	</BodyUmidWhoChangeTable>
	<KlvPacketTable>
		<KlvPacket frameCount="10" key="606162636465666768696A6B6C6D6E6F" lengthValue="03ABCDEF" status="start"/>
		<KlvPacket frameCount="20" key="707172737475767778797A7B7C7D7E7F" lengthValue="015A" status="spot"/>
	</KlvPacketTable>
	<VideoFormat>
		<VideoRecPort port="DIGITAL-COMPONENT"/>
		<VideoFrame videoCodec="MPEG2HD50_1920_1080_422P@HL" captureFps="59.94i" recFps="59.94" formatFps="59.94i"/>
		<VideoLayout pixel="1920" numOfVerticalLine="1080" aspectRatio="16:9" pixelAspect="1:1">
			<PullDownSetting pullDownKind="2-3" aFramePhase="01"/>
		</VideoLayout>
	</VideoFormat>
	<AudioFormat numOfChannel="2">
		<AudioRecPort port="AES-EBU" audioCodec="LPCM24" trackDst="CH1"/>
		<AudioRecPort port="AES-EBU" audioCodec="LPCM24" trackDst="CH2"/>
	</AudioFormat>
	<SubStream codec="RV-SubStream"/>
	<tamo:Camera>
		<tamo:CameraLayout pixel="1920" numOfVerticalLine="1080" ImageRev="true" blackSetUpLevel="7"/>
		<tamo:Lenz value="L-100"/>
		<tamo:CamDevice>
			<tamo:CamElement hardware="CamHw" software="1.0"/>
		</tamo:CamDevice>
	</tamo:Camera>
	<Device manufacturer="Maker" modelName="Model-X" serialNo="SN001">
		<Element hardware="HW1" software="SW1"/>
		<Element hardware="HW2" software="SW2"/>
	</Device>
	<Lens modelName="LensModel"/>
	<Creator name="A &amp; B &lt;1&gt;"/>
	<Title usAscii="Title">
		<lib:Alias xml:lang="en">Alias &quot;Title&quot;</lib:Alias>
	</Title>
	<Description>Description text</Description>
	<tamo:Gps ref="gps/track.gpx"/>
	<RecordingMode type="normal" cacheRec="false"/>
	<AcquisitionRecord>
		<Package type="T" file="F" name="N"/>
		<Group name="G">
			<Item name="I1" value="V1"/>
			<Item name="I2" value="V2"/>
		</Group>
	</AcquisitionRecord>
	<Stereoscopic3D eye="left" pairWith="808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"/>
	<PlanningMetadataRef file="P.XML" assignId="ID1"/>
	<UserDescriptiveMetadata>
		<Meta name="k" content="v"/>
	</UserDescriptiveMetadata>
</NonRealTimeMeta>
)NRT";

// Version 139 (no suffix) with lib 130: the document ends after RecordingMode; no pixelAspect.
inline constexpr char kGolden139[] = R"NRT(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-merid:nonRealTimeMeta" xmlns:tamo="urn:schemas-tamo-com:pro:nrtExtention:2003" xmlns:lib="urn:schemas-merid:lib:ver.1.30" lastUpdate="2026-01-02T03:04:05+09:00">
	<TargetMaterial umidRef="101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F" status="OK"/>
	<Duration value="300"/>
	<LtcChangeTable tcFps="25" halfStep="true">
		<LtcChange frameCount="0" value="00000010" status="increment"/>
		<LtcChange frameCount="299" value="24590010" status="end"/>
	</LtcChangeTable>
	<CreationDate value="2026-01-02T03:04:05Z"/>
	<LastUpdate value="2026-01-03T00:00:00-05:30"/>
	<TypicalUbit value="A0A1A2A3A4A5A6A7"/>
	<KeyFrame frameCount="12"/>
	<BodyUmidBasicChangeTable>
		<BodyUmidBasicChange frameCount="0" value="202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F" status="start"/>
		<BodyUmidBasicChange frameCount="150" value="404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F" status="over"/>
	</BodyUmidBasicChangeTable>
	<BodyUmidWhenChangeTable>
		<BodyUmidWhenChange frameCount="0" value="0102030405060708" status="increment"/>
		<BodyUmidWhenChange frameCount="299" value="1112131415161718" status="end"/>
	</BodyUmidWhenChangeTable>
	<BodyUmidWhereChangeTable>
		<BodyUmidWhereChange frameCount="0" value="3132333435363738393A3B3C" status="start"/>
	</BodyUmidWhereChangeTable>
	<BodyUmidWhoChangeTable>
		<BodyUmidWhoChange frameCount="0" value="5152535455565758595A5B5C" status="start"/>
	</BodyUmidWhoChangeTable>
	<KlvPacketTable>
		<KlvPacket frameCount="10" key="606162636465666768696A6B6C6D6E6F" lengthValue="03ABCDEF" status="start"/>
		<KlvPacket frameCount="20" key="707172737475767778797A7B7C7D7E7F" lengthValue="015A" status="spot"/>
	</KlvPacketTable>
	<VideoFormat>
		<VideoRecPort port="DIGITAL-COMPONENT"/>
		<VideoFrame videoCodec="MPEG2HD50_1920_1080_422P@HL" captureFps="59.94i" recFps="59.94" formatFps="59.94i"/>
		<VideoLayout pixel="1920" numOfVerticalLine="1080" aspectRatio="16:9">
			<PullDownSetting pullDownKind="2-3" aFramePhase="01"/>
		</VideoLayout>
	</VideoFormat>
	<AudioFormat numOfChannel="2">
		<AudioRecPort port="AES-EBU" audioCodec="LPCM24" trackDst="CH1"/>
		<AudioRecPort port="AES-EBU" audioCodec="LPCM24" trackDst="CH2"/>
	</AudioFormat>
	<SubStream codec="RV-SubStream"/>
	<tamo:Camera>
		<tamo:CameraLayout pixel="1920" numOfVerticalLine="1080" ImageRev="true" blackSetUpLevel="7"/>
		<tamo:Lenz value="L-100"/>
		<tamo:CamDevice>
			<tamo:CamElement hardware="CamHw" software="1.0"/>
		</tamo:CamDevice>
	</tamo:Camera>
	<Device manufacturer="Maker" modelName="Model-X" serialNo="SN001">
		<Element hardware="HW1" software="SW1"/>
		<Element hardware="HW2" software="SW2"/>
	</Device>
	<Lens modelName="LensModel"/>
	<Creator name="A &amp; B &lt;1&gt;"/>
	<Title usAscii="Title">
		<lib:Alias xml:lang="en">Alias &quot;Title&quot;</lib:Alias>
	</Title>
	<Description>Description text</Description>
	<tamo:Gps ref="gps/track.gpx"/>
	<RecordingMode type="normal" cacheRec="false"/>
</NonRealTimeMeta>
)NRT";

}  // namespace nrt_testing
