// The master metadata of an edit list, derived from its SMIL record and the volume index: the
// record that its M01.XML and its index entry are written from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <OSKOWriter/ClipParam.h>
#include <metalib/meta_nrtsmi.h>

#include <NRTFileIO/EditlistData.h>
#include <NRTFileIO/EditlistMasterMetadata.h>
#include <NRTFileIO/IndexData.h>

#include "NALOKQE/KQEResult.h"

constexpr KQE_RESULT KQE_EMM_NO_INDEX = 0x88000001;       // the index could not be loaded
constexpr KQE_RESULT KQE_EMM_ODD_DURATION = 0x88000014;   // odd duration at a half-step rate
constexpr KQE_RESULT KQE_EMM_NO_RATE = 0x88000016;        // no frame rate or SMIL time type
constexpr KQE_RESULT KQE_EMM_FORMAT = 0x8800001B;         // too many clips or components

class CEditlistMasterMetadata : public Editlist::EditlistMasterMetadata {
public:
    // The most clips and components an edit list may refer to.
    static constexpr unsigned kMaxClips = 300;
    static constexpr unsigned kMaxComponents = 99;

    // Creation date now (UTC), UMID mode 1.
    CEditlistMasterMetadata();

    // Loads the index of the KESTO folder and derives the record from it.
    KQE_RESULT createEditMasterMeta(const Editlist::EditlistData& smil, const wchar_t* kestoPath, const wchar_t* id,
                                    const _OSKO_UMID_MODE& mode);
    // The same over an index the caller holds (kept only for the call).
    KQE_RESULT createEditMasterMeta(const Editlist::EditlistData& smil, Index::IndexData* index, const wchar_t* id,
                                    const _OSKO_UMID_MODE& mode);

    Editlist::EditlistMasterMetadata& getEditMasterMeta() { return *this; }

    std::vector<VideoCodecType> getVideoCodecType() const { return m_videoCodecs; }
    std::vector<FpsType> getFpsType() const { return m_fpsTypes; }
    std::vector<_SmiTtype> getSmiType() const { return m_smiTypes; }
    void setVideoCodecType(const std::vector<VideoCodecType>& codecs) { m_videoCodecs = codecs; }
    void setFpsType(const std::vector<FpsType>& rates) { m_fpsTypes = rates; }
    void setSmiType(const std::vector<_SmiTtype>& types) { m_smiTypes = types; }

    long long getEdlDuration() const { return m_edlDuration; }
    void SetEdlDuration(int duration) { m_edlDuration = duration; }
    // Copies the computed duration into the record.
    void SetEdlDuration();

    // 0x88000001 for no index.
    KQE_RESULT SetIndexData(const wchar_t* kestoPath, Index::IndexData* index);

    // The single steps of createEditMasterMeta; without a kept SMIL record and index they do
    // nothing.
    void SetEdlId();
    void SetEdlUmid();
    void SetEdlCreationDate();
    void SetEdlAudioChNum();
    void SetEdlAspectRatio();
    void SetVideoCodecAndFps();
    // 0x88000014 for an odd duration at 50p or 59.94p (the table stays empty), 0x88000016 without a
    // frame rate or time type.
    KQE_RESULT SetEdlLtcChangeTable();

    static unsigned reverseEndian(unsigned& value);

    // An element's place on the edit list's time line: [begin, end) in frames.
    struct TimeCode {
        long long begin;
        long long end;
    };
    // The edit list's duration: the span of the intervals that overlap or touch, chained from the
    // first one (a reversed interval taken the right way round); 0 for none.
    static long long durationOf(std::vector<TimeCode> timeCodes);

private:

    // Counts the references and gathers the rates, time codes and duration; false when the edit
    // list refers to too many clips or components.
    bool formatCheck();
    // Whether a SMIL record and an index are held; builds the UMID lookup of the index once.
    bool ready();

    const Editlist::EditlistData* m_smil = nullptr;
    Index::IndexData* m_index = nullptr;
    _OSKO_UMID_MODE m_umidMode = 1;
    std::wstring m_id;
    std::vector<std::vector<unsigned char>> m_umids;  // distinct sources, in order of first appearance
    std::vector<TimeCode> m_timeCodes;
    std::vector<_SmiTtype> m_smiTypes;
    std::vector<FpsType> m_fpsTypes;
    std::vector<VideoCodecType> m_videoCodecs;
    long long m_edlDuration = 0;
    unsigned m_clipCount = 0;
    unsigned m_componentCount = 0;

    struct Lookup;
    std::shared_ptr<Lookup> m_lookup;
};

// Comparisons for sorting unsigned 32-bit values: the difference as a signed 32-bit value.
int numcmp_asc(const void* a, const void* b);
int numcmp_desc(const void* a, const void* b);
// 0 when the n bytes are equal, -1 otherwise.
int bytecompare(unsigned char* a, unsigned char* b, unsigned n);
