// Reference checkers: whether a replacing metadata file still agrees with the volume index (UMID
// and duration of its clip or edit list, the volume id, the cuts of an edit list).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <NRTFileIO/EditlistData.h>
#include <NRTFileIO/IndexData.h>
#include <OSKOWriter/ClipParam.h>

#include "NALOKQE/KQEResult.h"
#include "NALOKQE/OBase.h"

class IndexStreamWriter;
class ClipNRTMetaStreamWriter;
class EditlistNRTMetaStreamWriter;
class DiscMetaStreamWriter;

constexpr KQE_RESULT KQE_REF_CLIP_NOT_FOUND = 0x88000004;
constexpr KQE_RESULT KQE_REF_EDITLIST_NOT_FOUND = 0x88000005;
constexpr KQE_RESULT KQE_REF_UMID_DIFFERS = 0x88000006;
constexpr KQE_RESULT KQE_REF_DURATION_DIFFERS = 0x88000007;
constexpr KQE_RESULT KQE_REF_KESTO_ID_DIFFERS = 0x88000008;
constexpr KQE_RESULT KQE_REF_UNKNOWN_KIND = 0x88000009;
constexpr KQE_RESULT KQE_REF_ITEM_CLIP_NOT_FOUND = 0x8800000A;
constexpr KQE_RESULT KQE_REF_AUDIO_MAPPING = 0x8800000B;
constexpr KQE_RESULT KQE_REF_FIRST_NOT_AT_ZERO = 0x8800000C;
constexpr KQE_RESULT KQE_REF_CLIP_RANGE = 0x8800000D;
constexpr KQE_RESULT KQE_REF_NOT_CONTIGUOUS = 0x8800000E;
constexpr KQE_RESULT KQE_REF_UMID_REPEATED = 0x8800000F;
constexpr KQE_RESULT KQE_REF_NO_EDITLIST = 0x88000015;
constexpr KQE_RESULT KQE_REF_NO_FREQUENCY_GROUP = 0x88000016;
constexpr KQE_RESULT KQE_REF_NO_RESOLUTION = 0x88000017;
constexpr KQE_RESULT KQE_REF_MIXED = 0x88000018;

class RefCheckerBase {
public:
    // The index writer is kept alive with the record it holds (null: an empty index).
    RefCheckerBase(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index);
    virtual ~RefCheckerBase();
    RefCheckerBase(const RefCheckerBase&) = delete;
    RefCheckerBase& operator=(const RefCheckerBase&) = delete;

    // 0 when the new file agrees with the index.
    virtual KQE_RESULT doCheck() = 0;

    // A copy of the index clip with exactly this id.
    bool findClip(const std::wstring& id, Index::Clip& out) const;

protected:
    std::shared_ptr<IndexStreamWriter> m_indexWriter;
    const Index::IndexData* m_index;
};

class NullRefChecker : public RefCheckerBase {
public:
    using RefCheckerBase::RefCheckerBase;
    KQE_RESULT doCheck() override { return 0; }
};

class NRTMetaRefCheckerBase : public RefCheckerBase {
public:
    using RefCheckerBase::RefCheckerBase;
    void setID(const std::wstring& id) { m_id = id; }

protected:
    std::wstring m_id;
};

// The new M01.XML of a clip: the index clip of the id must carry its UMID and duration.
class ClipNRTMetaRefChecker : public NRTMetaRefCheckerBase {
public:
    ClipNRTMetaRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index,
                          std::shared_ptr<ClipNRTMetaStreamWriter> writer);
    KQE_RESULT doCheck() override;

private:
    std::shared_ptr<ClipNRTMetaStreamWriter> m_writer;
};

// The new M01.XML of an edit list, against the index's edit list of the id.
class EditlistNRTMetaRefChecker : public NRTMetaRefCheckerBase {
public:
    EditlistNRTMetaRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index,
                              std::shared_ptr<EditlistNRTMetaStreamWriter> writer);
    KQE_RESULT doCheck() override;

private:
    std::shared_ptr<EditlistNRTMetaStreamWriter> m_writer;
};

// The new DISCMETA.XML: its kesto id reference must be the index's kesto id.
class DiscMetaRefChecker : public RefCheckerBase {
public:
    DiscMetaRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index,
                       std::shared_ptr<DiscMetaStreamWriter> writer);
    KQE_RESULT doCheck() override;

private:
    std::shared_ptr<DiscMetaStreamWriter> m_writer;
};

// The new SMIL edit list: its UMID is not another edit list's (UMID mode 2) and its cuts and
// sources agree with the index.
class EditlistRefChecker : public RefCheckerBase {
public:
    // One body element with the index clip it uses.
    struct EditlistItem {
        const Editlist::BodyElement* element = nullptr;
        std::uint32_t clipBegin = 0;
        std::uint32_t clipEnd = 0;
        std::uint32_t begin = 0;
        std::uint32_t trackSrc[8] = {};
        std::uint32_t trackDst[8] = {};
        const Index::Clip* clip = nullptr;
    };

    // data is the edit list the SMIL writer yields (null: none).
    EditlistRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index,
                       const Editlist::EditlistData* data, const std::wstring& id, OBase::WriteMode writeMode,
                       _OSKO_UMID_MODE umidMode);
    KQE_RESULT doCheck() override;

    static const Index::Clip* findClip(const Index::IndexData* index, const unsigned char* umid32);
    // c + d - b == a.
    static bool checkBeginEnd(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
    static bool checkClipBeginEnd(unsigned clipBegin, unsigned clipEnd, long long duration);
    static KQE_RESULT checkCut(const Index::IndexData* index, const Editlist::EditlistData* editlist);
    // Audio items of one begin, source and range form a group whose destination channels are each
    // fed from one source channel; on success one item stands for each group.
    static bool mixCheck(std::vector<EditlistItem>& items);
    KQE_RESULT mixedCheck() const;
    KQE_RESULT checkRepetitionUmid() const;

private:
    const Editlist::EditlistData* m_data;
    std::wstring m_id;
    OBase::WriteMode m_writeMode;
    _OSKO_UMID_MODE m_umidMode;
};
