// Opening a reader: box headers, the walk of the box tree into the box model, and its release.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Compared byte by byte with the 16-byte user type of a top-level uuid box. A match is taken
// before the maker flag is looked at, so this box is recognised by its full user type, not by a
// four-character code in the first word.
constexpr uint8_t kBook[16] = {0x50, 0x8E, 0x0C, 0xF1, 0x21, 0x86, 0x4C, 0xCF,
                               0xAA, 0xB2, 0x63, 0x44, 0xD2, 0x49, 0x80, 0x06};

// Most records of one list the box model keeps (tracks, trex, pssh, tfra, maker uuid children): real
// files have a handful; without a bound, a file of empty 8-byte boxes would make the model grow with
// the file (a 100 MB file of empty trak boxes would need some 2.5 GB of records).
constexpr uint32_t kMaxListed = 4096;

// Packs a four-character literal into the integer form box types are compared in. The array
// reference of length 5 accepts exactly four characters plus the terminator, so a mistyped code
// such as "trk" fails to compile, and constexpr lets the result serve as a case label.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// A recorded payload never starts at offset 0 (a box may: the file's first); presence tests use payloads.
bool has(const qb4_box_loc& l) { return l.offset != 0; }

// Sizes 0 (to the end of the space) and 2 to 7 (malformed), and the clamp to the enclosing space.
qb4_retcode boxFromProperty(const qb4_box_property& p, uint64_t offset, uint64_t remaining, qb4_box_com* out)
{
    uint64_t size = p.size;
    // A size of 0 takes the whole remaining space before the clamp, so it skips the
    // smaller-than-header test here and depends on the second one below.
    if (size == 0)
        size = remaining;
    else if (size < p.header)
        return QB4_ERR_MALFORMED;
    // A box that claims more than its parent holds is cut, not refused. With an 8-byte header, a
    // stated size of 100 and 60 bytes remaining, the box gets size 60 and payload_size 52. This
    // lets a truncated file still be walked.
    if (size > remaining)
        size = remaining;
    // The clamp, or a size of 0, may have left less than a full header: a 16-byte header with 12
    // bytes remaining ends here. Without this second test the payload_size subtraction below would
    // wrap to a huge value.
    if (size < p.header)
        return QB4_ERR_MALFORMED;
    out->type = p.type;
    out->offset = offset;
    out->size = size;
    out->payload_offset = offset + p.header;
    out->payload_size = size - p.header;
    return QB4_OK;
}

// Walks the child boxes of a range, calling visit(box, index) for each; stops on the first error.
template <typename Visit>
qb4_retcode walk(qb4_play_t* play, uint64_t offset, uint64_t size, Visit&& visit)
{
    uint64_t at = offset;
    uint64_t remaining = size;
    uint32_t index = 0;
    // Fewer than 8 bytes cannot hold a box header, so a short tail is ignored and the walk still
    // succeeds. A range of 20 bytes with one 16-byte box ends with 4 bytes unread and QB4_OK.
    while (remaining >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_psr_box_com(play->com, play->file, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        bool stop = false;
        // The index handed to visit counts from 1, which leaves 0 free for callers to mean that no
        // box was found. Every box counts, including the ones the visitor ignores.
        rc = visit(box, ++index, stop);
        if (rc != QB4_OK)
            return rc;
        // boxFromProperty gives a size no smaller than the header and no larger than remaining, so
        // the walk moves forward and the subtraction cannot wrap.
        at += box.size;
        remaining -= box.size;
        // Stop is looked at after the error check, and it ends the walk with QB4_OK. A visitor
        // that wants to abort with an error returns the code instead.
        if (stop)
            break;
    }
    return QB4_OK;
}

// Hands the first child box of a type to visit; later ones are skipped.
template <typename Visit>
qb4_retcode firstChild(qb4_play_t* play, const qb4_box_com& parent, uint32_t type, Visit&& visit)
{
    // The walk goes on after the match, so the headers of later siblings are still parsed and a
    // malformed one still fails the whole call. A parent without a child of this type gives QB4_OK
    // and visit is not called.
    bool seen = false;
    return walk(play, parent.payload_offset, parent.payload_size,
                [&](const qb4_box_com& child, uint32_t, bool&) -> qb4_retcode {
                    if (child.type != type || seen)
                        return QB4_OK;
                    seen = true;
                    return visit(child);
                });
}

// Walks a range of boxes and appends one record for each to out. The maximum works in three ways:
// 0 reads nothing and returns QB4_OK, a negative value sets no limit, and a positive value stops
// after that many records. Records appended before an error stay on the list, so the owner of out
// must release them with qb4_l_play_free_uuid.
qb4_retcode qb4_l_play_psr_uuid_entry(qb4_play_t* play, uint64_t offset, uint64_t size, int64_t maximum, qb4_uuid_box* out)
{
    if (maximum == 0)
        return QB4_OK;
    int64_t made = 0;
    return walk(play, offset, size, [&](const qb4_box_com& box, uint32_t index, bool& stop) -> qb4_retcode {
        // Each box visited here becomes a record, so the walk's own index serves as the record
        // count. Box 4097 fails the call instead of being dropped silently.
        if (index > kMaxListed)
            return QB4_ERR_MALFORMED;
        auto* entry = alloc<qb4_uuid_entry>(play->com);
        if (!entry)
            return QB4_ERR_NOMEM;
        entry->type = box.type;
        // The value -1 marks an entry whose type has no unit table, which keeps it apart from an
        // MTDF or MTDT entry that states 0 units.
        entry->unit_count = -1;
        entry->box = loc(box.offset, box.size);
        entry->payload = loc(box.payload_offset, box.payload_size);
        if (box.type == T("MTDF") || box.type == T("MTDT")) {
            qb4_table_info units{};
            qb4_retcode rc = (box.type == T("MTDF") ? qb4_l_play_get_mtdf_info : qb4_l_play_get_mtdt_info)(
                play->com, play->file, box.payload_offset, box.payload_size, &units);
            if (rc != QB4_OK) {
                // The entry is not on the list yet, so the release of the list would miss it; it
                // has to be freed here.
                qb4_l_com_free(play->com, entry);
                return rc;
            }
            entry->unit_count = static_cast<int32_t>(units.entry_count);
            entry->data = units.entries;
        } else if (box.type == T("MTSM") || box.type == T("MVPL") || box.type == T("UASI")) {
            entry->data = entry->payload;
        }
        append(out->first, out->last, entry);
        // The count is raised after the append, so with a maximum of 2 the second box is stored
        // and then stops the walk. With a negative maximum the first test fails and made stays 0.
        if (maximum > 0 && ++made >= maximum)
            stop = true;
        return QB4_OK;
    });
}

using TableReader = qb4_retcode (*)(qb4_com_t*, void*, uint64_t, uint64_t, qb4_table_info*);

// A table of fixed-size entries behind a header: its count is what both the box states and its bytes hold.
qb4_retcode table(qb4_play_t* play, const qb4_box_com& box, TableReader reader, uint64_t entrySize, qb4_table_loc* out,
                  uint32_t* word)
{
    qb4_table_info info{};
    const qb4_retcode rc = reader(play->com, play->file, box.payload_offset, box.payload_size, &info);
    if (rc != QB4_OK)
        return rc;
    *word = info.version_flags;
    out->payload = loc(box.payload_offset, box.payload_size);
    out->table = info.entries;
    return qb4_l_play_get_entry_count(out->table.size, entrySize, info.entry_count, &out->count);
}

// Parses one sample-group box (sbgp or sgpd) into a new record appended to its list.
template <typename Node>
qb4_retcode listGroup(qb4_play_t* play, const qb4_box_com& box, uint32_t& groups, Node*& first, Node*& last,
                      qb4_retcode (*parse)(qb4_com_t*, void*, uint64_t, uint64_t, Node*))
{
    // The caller passes one counter for both kinds of group box, so the limit covers sbgp and sgpd
    // records of a track together: 4000 of one and 97 of the other already fail.
    if (++groups > kMaxListed)
        return QB4_ERR_MALFORMED;
    auto* node = alloc<Node>(play->com);
    if (!node)
        return QB4_ERR_NOMEM;
    const qb4_retcode rc = parse(play->com, play->file, box.payload_offset, box.payload_size, node);
    if (rc != QB4_OK) {
        // The node is appended after a good parse, so a failed one is freed here. This frees the
        // node alone; a parser that allocates more, as qb4_l_play_psr_sgpd does, must release that
        // itself before it returns an error.
        qb4_l_com_free(play->com, node);
        return rc;
    }
    append(first, last, node);
    return QB4_OK;
}

// Fills the sample tables of one track from the children of its stbl. For most tables the first
// box of a kind counts and later ones are skipped without being read, while each sbgp and sgpd is
// kept. The tables stay in the file: the record holds their place and a count cut to what the
// bytes can hold, so later code can index up to the count without leaving the box.
qb4_retcode qb4_l_play_psr_stbl(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_trak_smplgrp* use)
{
    uint32_t groups = 0;
    return walk(play, offset, size, [&](const qb4_box_com& box, uint32_t, bool&) -> qb4_retcode {
        // Receives the version and flags word from table(). Of the boxes read here, ctts alone
        // uses it afterwards.
        uint32_t word = 0;
        switch (box.type) {
        case T("stsd"):
            // Presence is judged by the entries' offset, not by the count, because the count may
            // rightly be 0 and a second stsd must still be skipped.
            if (has(use->stsd_entries))
                return QB4_OK;
            {
                qb4_table_info stsd{};
                qb4_retcode rc = qb4_l_play_get_stsd_info(play->com, play->file, box.payload_offset, box.payload_size,
                                                          &stsd);
                if (rc != QB4_OK)
                    return rc;
                use->stsd_count = stsd.entry_count;
                use->stsd_entries = stsd.entries;
                // An stsd with no room for entries still counts as present.
                if (use->stsd_entries.size == 0)
                    use->stsd_count = 0;
            }
            return QB4_OK;
        case T("stts"):
            return has(use->stts.payload) ? QB4_OK : table(play, box, qb4_l_play_get_stts_info, 8, &use->stts, &word);
        case T("ctts"): {
            if (has(use->ctts.payload))
                return QB4_OK;
            qb4_retcode rc = table(play, box, qb4_l_play_get_ctts_info, 8, &use->ctts, &word);
            // The version sits in the top byte of the word: 0x01000000 gives 1. It is kept because
            // in ctts it decides whether the offsets are read as signed. On a failed read word is
            // still 0 and rc ends the walk.
            use->ctts_version = word >> 24;
            return rc;
        }
        case T("stsc"):
            return has(use->stsc.payload) ? QB4_OK : table(play, box, qb4_l_play_get_stsc_info, 12, &use->stsc, &word);
        case T("stsz"):
        case T("stz2"): {
            // Either box type fills the same fields, so the first of stsz and stz2 wins, whichever
            // it is. size_type is set last, after the table has been accepted.
            if (use->size_type)
                return QB4_OK;
            qb4_stsz_box sz{};
            qb4_retcode rc = (box.type == T("stsz") ? qb4_l_play_get_stsz_info : qb4_l_play_get_stz2_info)(
                play->com, play->file, box.payload_offset, box.payload_size, &sz);
            if (rc != QB4_OK)
                return rc;
            const uint32_t stated = sz.sample_count;
            // The count starts at 0 and is worked out below, because the two box types and the
            // constant-size form each measure the table differently.
            qb4_table_loc t{loc(box.payload_offset, box.payload_size), 0, sz.entries};
            if (box.type == T("stsz")) {
                use->constant_size = sz.size;
                // With a constant sample size no table of sizes follows, so there are no bytes to
                // check the stated count against and it is taken as it stands. Dividing the empty
                // table by 4 would give 0 samples.
                if (use->constant_size != 0)
                    t.count = stated;
                else
                    rc = qb4_l_play_get_entry_count(t.table.size, 4, stated, &t.count);
            } else {
                const uint32_t field = sz.size;
                use->field_size = field;
                // Fields of 4 bits pack two samples to a byte, so a table of 10 bytes holds 20 of
                // them; fields of 16 bits give 10 / 2 = 5. The 4-bit case needs its own branch
                // because 4 / 8 is 0 in integers and would be a division by zero.
                const uint64_t fits = field == 4 ? t.table.size * 2 : t.table.size / (field / 8);
                t.count = fits < stated ? static_cast<uint32_t>(fits) : stated;
            }
            if (rc != QB4_OK)
                return rc;
            use->size_type = box.type;
            use->stsz = t;
            return QB4_OK;
        }
        case T("stco"):
        case T("co64"):
            // stco and co64 share one slot, and the first one found takes it. chunk_type then
            // tells readers of the table whether an offset has 4 or 8 bytes.
            if (use->chunk_type)
                return QB4_OK;
            use->chunk_type = box.type;
            return table(play, box, qb4_l_play_get_chof_info, box.type == T("co64") ? 8 : 4, &use->chof, &word);
        case T("stss"):
            return has(use->stss.payload) ? QB4_OK : table(play, box, qb4_l_play_get_stss_info, 4, &use->stss, &word);
        case T("sbgp"):
            return listGroup(play, box, groups, use->sbgp_first, use->sbgp_last, qb4_l_play_psr_sbgp);
        case T("sgpd"):
            return listGroup(play, box, groups, use->sgpd_first, use->sgpd_last, qb4_l_play_psr_sgpd);
        default:
            return QB4_OK;
        }
    });
}

// Takes one media header, the data references and the sample tables from a minf. In each of the
// three groups the first box wins. dinf and stbl use local flags instead of testing the record,
// since either may be present and leave nothing behind, for example a dinf without a dref.
qb4_retcode qb4_l_play_psr_minf(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_trak_smplgrp* use)
{
    bool dinf = false, stbl = false;
    return walk(play, offset, size, [&](const qb4_box_com& box, uint32_t, bool&) -> qb4_retcode {
        const qb4_box_loc payload = loc(box.payload_offset, box.payload_size);
        uint32_t word = 0;
        switch (box.type) {
        case T("vmhd"):
        case T("smhd"):
        case T("hmhd"):
        case T("nmhd"):
        case T("sthd"):
            if (use->media_header_type)
                return QB4_OK;
            // These two types are passed to a reader, so a payload it refuses fails the walk. The
            // other three are recorded by place and type without their content being read here.
            if (box.type == T("nmhd") || box.type == T("sthd")) {
                qb4_retcode rc = (box.type == T("nmhd") ? qb4_l_play_get_nmhd_info : qb4_l_play_get_sthd_info)(
                    play->com, play->file, payload.offset, payload.size, &word);
                if (rc != QB4_OK)
                    return rc;
            }
            use->media_header_type = box.type;
            use->media_header = payload;
            return QB4_OK;
        case T("dinf"):
            if (dinf)
                return QB4_OK;
            dinf = true;
            return firstChild(play, box, T("dref"), [&](const qb4_box_com& child) -> qb4_retcode {
                qb4_dref_info dref{};
                qb4_retcode rc = qb4_l_play_get_dref_info(play->com, play->file, child.payload_offset,
                                                          child.payload_size, &dref);
                if (rc != QB4_OK)
                    return rc;
                use->dref_count = dref.entry_count;
                use->dref_entries = dref.entries;
                return QB4_OK;
            });
        case T("stbl"):
            if (stbl)
                return QB4_OK;
            stbl = true;
            return qb4_l_play_psr_stbl(play, box.payload_offset, box.payload_size, use);
        default:
            return QB4_OK;
        }
    });
}

// Runs in one of two modes. With use set, it goes down into the first minf for the sample tables
// and leaves header untouched, so header may then be null. With use null, it reads mdhd and hdlr
// into header, which must not be null, and skips minf. The headers can thus be gathered without
// reading any sample table.
qb4_retcode qb4_l_play_psr_mdia(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_trak_hdgrp* header, qb4_trak_smplgrp* use)
{
    bool minf = false;
    return walk(play, offset, size, [&](const qb4_box_com& box, uint32_t, bool&) -> qb4_retcode {
        const qb4_box_loc payload = loc(box.payload_offset, box.payload_size);
        if (use) {
            if (box.type != T("minf") || minf)
                return QB4_OK;
            minf = true;
            return qb4_l_play_psr_minf(play, box.payload_offset, box.payload_size, use);
        }
        if (box.type == T("mdhd") && !has(header->mdhd)) {
            qb4_mdhd_box mdhd{};
            qb4_retcode rc = qb4_l_play_get_mdhd_info(play->com, play->file, payload.offset, payload.size, &mdhd);
            if (rc != QB4_OK)
                return rc;
            // The payload is stored after the reader has succeeded, since it doubles as the mark
            // that this box has been seen and its fields are valid.
            header->mdhd = payload;
            header->timescale = mdhd.info.timescale;
            header->duration = mdhd.info.duration;
        } else if (box.type == T("hdlr") && !has(header->hdlr)) {
            qb4_hdlr_box hdlr{};
            qb4_retcode rc = qb4_l_play_get_hdlr_info(play->com, play->file, payload.offset, payload.size, &hdlr);
            if (rc != QB4_OK)
                return rc;
            header->hdlr = payload;
            header->handler_type = hdlr.info.handler_type;
            header->hdlr_name = hdlr.info.name;
        }
        return QB4_OK;
    });
}

// Handles any uuid box met in a moov or a trak. The user type is read for each of them, so a read
// error is returned even for a box that would have been skipped. A box that is not a maker's USMT,
// or comes after the first, is passed over with QB4_OK. The first USMT has its children listed
// without a caller's maximum, up to kMaxListed.
qb4_retcode psrUsmt(qb4_play_t* play, const qb4_box_com& box, qb4_uuid_box* usmt, bool& seen)
{
    uint32_t user[4];
    qb4_box_loc data{};
    int maker = 0;
    qb4_retcode rc = qb4_l_play_get_uuid_user_type(play->com, play->file, box.payload_offset, box.payload_size, user,
                                                   &data, &maker);
    if (rc != QB4_OK || seen || !maker || user[0] != T("USMT"))
        return rc;
    // The flag belongs to the caller's walk and is set before the children are read, so a USMT
    // with no children still counts as the first one.
    seen = true;
    usmt->data = data;
    return qb4_l_play_psr_uuid_entry(play, data.offset, data.size, -1, usmt);
}

// Reads the fragment defaults into the movie record: the first mehd, and every trex up to the
// limit. Track IDs are not compared, so two trex boxes for one track give two records, in file
// order. A non-empty trex list is what later makes qb4_play_init treat the movie as fragmented.
qb4_retcode qb4_l_play_psr_mvex(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_moov_hdgrp* moov)
{
    uint32_t trexCount = 0;
    return walk(play, offset, size, [&](const qb4_box_com& box, uint32_t, bool&) -> qb4_retcode {
        const qb4_box_loc payload = loc(box.payload_offset, box.payload_size);
        if (box.type == T("mehd") && !has(moov->mehd)) {
            qb4_mehd_box mehd{};
            qb4_retcode rc = qb4_l_play_get_mehd_info(play->com, play->file, payload.offset, payload.size, &mehd);
            if (rc != QB4_OK)
                return rc;
            moov->mehd = payload;
            moov->fragment_duration = mehd.fragment_duration;
        } else if (box.type == T("trex")) {
            if (++trexCount > kMaxListed)
                return QB4_ERR_MALFORMED;
            qb4_trex_box tx{};
            qb4_retcode rc = qb4_l_play_get_trex_info(play->com, play->file, payload.offset, payload.size, &tx);
            if (rc != QB4_OK)
                return rc;
            // The record is allocated after the box has been read, so no early return between the
            // two can leave it without an owner.
            auto* trex = alloc<qb4_trex>(play->com);
            if (!trex)
                return QB4_ERR_NOMEM;
            trex->payload = payload;
            trex->track_ID = tx.info.track_ID;
            trex->default_sample_description_index = tx.info.default_sample_description_index;
            trex->default_sample_duration = tx.info.default_sample_duration;
            trex->default_sample_size = tx.info.default_sample_size;
            trex->default_sample_flags = tx.info.default_sample_flags;
            append(moov->trex_first, moov->trex_last, trex);
        }
        return QB4_OK;
    });
}

// Fills the movie record from the children of moov. Tracks get their headers here and not their
// sample tables, as the null last argument to qb4_l_play_psr_trak selects the header mode. On an
// error the records built so far stay linked in moov, and qb4_l_play_free_top_hdgrp releases them.
qb4_retcode qb4_l_play_psr_moov(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_moov_hdgrp* moov)
{
    bool mvex = false, usmt = false;
    // pssh and trak boxes draw on the same counter, so kMaxListed bounds their sum and not each
    // list alone.
    uint32_t freeIndex = 0, lastIndex = 0, listed = 0;
    qb4_box_loc freeBox{}, freePayload{};
    const qb4_retcode rc = walk(play, offset, size, [&](const qb4_box_com& box, uint32_t index, bool&) -> qb4_retcode {
        const qb4_box_loc payload = loc(box.payload_offset, box.payload_size);
        lastIndex = index;
        switch (box.type) {
        case T("mvhd"): {
            if (has(moov->mvhd))
                return QB4_OK;
            qb4_mvhd_box mvhd{};
            const qb4_retcode r = qb4_l_play_get_mvhd_info(play->com, play->file, payload.offset, payload.size, &mvhd);
            if (r != QB4_OK)
                return r;
            moov->mvhd = payload;
            moov->timescale = mvhd.info.timescale;
            return QB4_OK;
        }
        case T("ainf"): {
            if (has(moov->ainf))
                return QB4_OK;
            qb4_ainf_box ainf{};
            const qb4_retcode r = qb4_l_play_get_ainf_info(play->com, play->file, payload.offset, payload.size, &ainf);
            if (r != QB4_OK)
                return r;
            moov->ainf = payload;
            moov->ainf_profile = ainf.info.profile_version;
            moov->ainf_info = ainf.info.APID;
            return QB4_OK;
        }
        case T("iods"):
        case T("meta"): {
            // The two box types are handled alike and differ in the reader and the pair of fields
            // they fill, so a reference picks the slot. It is written after the reader succeeds,
            // because it also serves as the seen mark.
            qb4_box_loc& where = box.type == T("iods") ? moov->iods : moov->meta;
            if (has(where))
                return QB4_OK;
            qb4_table_info head{};
            const qb4_retcode r = (box.type == T("iods") ? qb4_l_play_get_iods_info : qb4_l_play_get_meta_info)(
                play->com, play->file, payload.offset, payload.size, &head);
            if (r != QB4_OK)
                return r;
            where = payload;
            (box.type == T("iods") ? moov->iods_descr : moov->meta_children) = head.entries;
            return QB4_OK;
        }
        case T("mvex"):
            if (mvex)
                return QB4_OK;
            mvex = true;
            return qb4_l_play_psr_mvex(play, box.payload_offset, box.payload_size, moov);
        case T("pssh"): {
            if (++listed > kMaxListed)
                return QB4_ERR_MALFORMED;
            qb4_pssh_box head{};
            const qb4_retcode r = qb4_l_play_get_pssh_info(play->com, play->file, payload.offset, payload.size, &head);
            if (r != QB4_OK)
                return r;
            auto* pssh = alloc<qb4_pssh>(play->com);
            if (!pssh)
                return QB4_ERR_NOMEM;
            pssh->box = loc(box.offset, box.size);
            pssh->payload = payload;
            for (int i = 0; i < 16; ++i)
                pssh->SystemID[i] = head.SystemID[i];
            const uint64_t stated = head.DataSize;
            // The data is cut to the smaller of the stated size and the bytes present. If DataSize
            // says 500 and 120 bytes follow, 120 are recorded; if it says 80, the last 40 are left
            // out.
            pssh->data = loc(head.data.offset, stated < head.data.size ? stated : head.data.size);
            append(moov->pssh_first, moov->pssh_last, pssh);
            return QB4_OK;
        }
        case T("trak"): {
            if (++listed > kMaxListed)
                return QB4_ERR_MALFORMED;
            auto* trak = alloc<qb4_trak_hdgrp>(play->com);
            if (!trak)
                return QB4_ERR_NOMEM;
            // The track is linked before its children are parsed. If the parse fails, the partly
            // filled record and any USMT entries it already owns are then reached by the normal
            // release; freeing it here as well would free it twice.
            append(moov->trak_first, moov->trak_last, trak);
            trak->trak = loc(box.offset, box.size);
            trak->trak_payload = payload;
            return qb4_l_play_psr_trak(play, box.payload_offset, box.payload_size, trak, nullptr);
        }
        case T("uuid"):
            return psrUsmt(play, box, &moov->usmt, usmt);
        case T("free"):
            // Each free box overwrites the one before, so after the walk these hold the last one.
            // Whether it counts is decided below, once the position of the final child is known.
            freeIndex = index;
            freeBox = loc(box.offset, box.size);
            freePayload = payload;
            return QB4_OK;
        default:
            return QB4_OK;
        }
    });
    // A free box is recorded only if it is the last child of moov. With mvhd, trak, free both
    // indexes are 3 and it is kept; with one more box after it lastIndex is 4 and it is not. The
    // test for 0 covers a moov with no free box, which an empty moov would otherwise pass with 0
    // equal to 0.
    if (rc == QB4_OK && freeIndex != 0 && freeIndex == lastIndex) {
        moov->free_box = freeBox;
        moov->free_payload = freePayload;
    }
    return rc;
}

// Lists the tfra tables of an mfra and skips its other children. It is shared by the forward walk
// and by the search from the end of the file, and both callers store the place of the mfra
// themselves.
qb4_retcode qb4_l_play_psr_mfra(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_mfra* mfra)
{
    uint32_t listed = 0;
    return walk(play, offset, size, [&](const qb4_box_com& box, uint32_t, bool&) -> qb4_retcode {
        if (box.type != T("tfra"))
            return QB4_OK;
        if (++listed > kMaxListed)
            return QB4_ERR_MALFORMED;
        qb4_tfra_box head{};
        const qb4_retcode rc = qb4_l_play_get_tfra_info(play->com, play->file, box.payload_offset, box.payload_size,
                                                        &head);
        if (rc != QB4_OK)
            return rc;
        auto* tfra = alloc<qb4_tfra>(play->com);
        if (!tfra)
            return QB4_ERR_NOMEM;
        tfra->payload = loc(box.payload_offset, box.payload_size);
        tfra->version_flags = head.version_flags;
        tfra->track_ID = head.track_ID;
        tfra->length_size = head.length_size;
        tfra->entries = head.entries;
        // Starts at 0 because the result of the size call is not looked at: for a version above 1
        // it leaves entry alone, and qb4_l_play_get_entry_count then refuses an entry size of 0
        // with QB4_ERR_ARG. Version 1 with length_size 0 gives 19, so 100 bytes of entries hold at
        // most 5.
        uint32_t entry = 0;
        qb4_l_play_get_tfra_one_entry_size(head.version_flags, tfra->length_size, &entry);
        // Appended before the count is worked out, so that a failure in the last call leaves the
        // record on the list, where the release finds it.
        append(mfra->first, mfra->last, tfra);
        return qb4_l_play_get_entry_count(tfra->entries.size, entry, head.number_of_entry, &tfra->entry_count);
    });
}

// Finds an mfra from the end of the file, for a walk that did not reach it. The last box of an
// mfra is an mfro that states the size of the whole mfra, so its start is the file size less that
// value. A file that does not end this way simply has none and gives QB4_OK; read errors, and
// errors in an mfra that was found, are returned.
qb4_retcode qb4_l_play_psr_reverse_mfra_box(qb4_play_t* play, uint64_t fileSize)
{
    if (fileSize <= 15)
        return QB4_OK;
    uint8_t b[24];
    uint64_t mfroPayload = 0;
    qb4_retcode rc = qb4_l_fread_at(play->com, play->file, fileSize - 16, b, 16);
    if (rc != QB4_OK)
        return rc;
    // The plain form of the box is 16 bytes: a 4-byte size, the type, and an 8-byte payload that
    // ends the file. The payload therefore starts at fileSize - 8.
    if (be32(b) == 16 && be32(b + 4) == T("mfro")) {
        mfroPayload = fileSize - 8;
    } else if (fileSize > 23) {
        rc = qb4_l_fread_at(play->com, play->file, fileSize - 24, b, 24);
        if (rc != QB4_OK)
            return rc;
        // The same box with a 64-bit size: the size field is 1, the real size of 24 follows the
        // type, and the header grows to 16 bytes. The payload is again the last 8 bytes.
        if (be32(b) == 1 && be32(b + 4) == T("mfro") && be64(b + 8) == 24) {
            mfroPayload = fileSize - 8;
        }
    }
    if (!mfroPayload)
        return QB4_OK;
    qb4_mfro_box mfro{};
    if ((rc = qb4_l_play_get_mfro_info(play->com, play->file, mfroPayload, 8, &mfro)) != QB4_OK)
        return rc;
    const uint64_t mfraSize = mfro.size;
    // The stated size comes from the file. Above fileSize the subtraction below would wrap, and
    // below 8 there is no room for a box header. An mfra already recorded by the forward walk is
    // kept and not listed a second time.
    if (mfraSize > fileSize || mfraSize < 8 || has(play->top.mfra.payload))
        return QB4_OK;
    qb4_box_com box{};
    rc = qb4_l_play_psr_box_com(play->com, play->file, fileSize - mfraSize, mfraSize, &box);
    // If the header was read but names another type, rc is QB4_OK here and the file is treated as
    // having no mfra.
    if (rc != QB4_OK || box.type != T("mfra"))
        return rc;
    rc = qb4_l_play_psr_mfra(play, box.payload_offset, box.payload_size, &play->top.mfra);
    play->top.mfra.box = loc(box.offset, box.size);
    play->top.mfra.payload = loc(box.payload_offset, box.payload_size);
    return rc;
}

// Releases the entry list of a uuid record and not the record itself, which is a member of a
// larger structure. The last pointer is cleared too, as a later append through it would write to a
// freed entry.
void qb4_l_play_free_uuid(qb4_com_t* com, qb4_uuid_box* box)
{
    freeList(com, box->first);
    box->last = nullptr;
}

} // namespace

extern "C" {

// Parses a box header that is already in memory. The position serves as the box offset, so the
// offsets in out count from the start of buffer. Size rules are the same as for the file form,
// since both end in boxFromProperty.
qb4_retcode qb4_l_play_hndl_psr_box_com(const uint8_t* buffer, uint64_t position, uint64_t remaining, qb4_box_com* out)
{
    qb4_box_property p{};
    const qb4_retcode rc = qb4_l_play_hndl_get_box_property(buffer, position, remaining, &p);
    return rc != QB4_OK ? rc : boxFromProperty(p, position, remaining, out);
}

// Parses the box header at a file offset; walk calls this for each box. The remaining argument is
// the space left in the parent and is what the box size is cut to, so passing the rest of the file
// instead would let a child reach beyond its parent.
qb4_retcode qb4_l_play_psr_box_com(qb4_com_t* com, void* file, uint64_t offset, uint64_t remaining, qb4_box_com* out)
{
    qb4_box_property p{};
    const qb4_retcode rc = qb4_l_play_get_box_property(com, file, offset, remaining, &p);
    return rc != QB4_OK ? rc : boxFromProperty(p, offset, remaining, out);
}

// Gives the byte size of one tfra entry, which varies with the box version and three 2-bit fields.
// For version 0 and length_size 0x15 each field is 1, so the result is 11 + 3 = 14. A version
// above 1 returns QB4_ERR_ARG and leaves size unwritten.
qb4_retcode qb4_l_play_get_tfra_one_entry_size(uint32_t version_flags, uint32_t length_size, uint32_t* size)
{
    if (!size || (version_flags >> 24) > 1)
        return QB4_ERR_ARG;
    // Time and moof offset (4 or 8 bytes each), then the traf, trun and sample numbers (n + 1 bytes each).
    *size = ((version_flags >> 24) == 1 ? 19 : 11) + ((length_size >> 4) & 3) + ((length_size >> 2) & 3) +
            (length_size & 3);
    return QB4_OK;
}

// Cuts a stated entry count to what the table can hold, so that counts from the file cannot lead a
// reader past the box. With 100 bytes, entries of 8 and a stated count of 50 the result is 12; the
// 4 bytes left over are ignored. A stated count of 5 stays 5. An entry size of 0 is refused, as it
// would divide by zero.
qb4_retcode qb4_l_play_get_entry_count(uint64_t bytes, uint64_t entry_size, uint32_t stated, uint32_t* count)
{
    if (entry_size == 0 || !count)
        return QB4_ERR_ARG;
    const uint64_t fits = bytes / entry_size;
    const uint64_t n = fits < stated ? fits : stated;
    if (n > 0xFFFFFFFFull)
        return QB4_ERR_OVERFLOW;
    *count = static_cast<uint32_t>(n);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_uuid_user_type(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                          uint32_t user_type[4], qb4_box_loc* data, int* is_maker)
{
    uint8_t b[16];
    const qb4_retcode rc = readFixed(com, file, offset, size, b, 16);
    if (rc != QB4_OK)
        return rc;
    const qb4_retcode found = qb4_l_play_hndl_get_uuid_user_type(b, 0, size, user_type, data, is_maker);
    // The parser saw a buffer that starts at position 0, so the data offset it gives is relative
    // to the payload. Adding the payload's own offset turns it into a file offset, as the rest of
    // the box model uses.
    data->offset += offset;
    return found;
}

// Reads the header of an sbgp and leaves its entries in the file. The first 8 bytes tell the
// version, which fixes the header length: 12 bytes for version 0, and 16 for version 1, which adds
// a grouping parameter. Other versions are refused.
qb4_retcode qb4_l_play_psr_sbgp(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_sbgp* out)
{
    uint8_t b[16];
    if (size < 8)
        return QB4_ERR_MALFORMED;
    qb4_retcode rc = qb4_l_fread_at(com, file, offset, b, 8);
    if (rc != QB4_OK)
        return rc;
    const uint32_t word = be32(b);
    if ((word >> 24) > 1)
        return QB4_ERR_MALFORMED;
    const uint64_t header = (word >> 24) == 1 ? 16 : 12;
    if (size < header)
        return QB4_ERR_MALFORMED;
    // Reads again from the start of the payload, now with the full header length, so that all
    // fields sit in b at their offsets in the box.
    rc = qb4_l_fread_at(com, file, offset, b, header);
    if (rc != QB4_OK)
        return rc;
    out->version_flags = word;
    out->grouping_type = be32(b + 4);
    out->grouping_type_parameter = header == 16 ? be32(b + 8) : 0;
    // The entry count is the last field of either header, at byte 8 or byte 12, so it is found
    // from the header's end. An entry takes 8 bytes: a payload of 44 bytes in version 0 leaves 32,
    // room for 4.
    return qb4_l_play_get_entry_count(size - header, 8, be32(b + header - 4), &out->entry_count);
}

// Releases a whole list of sgpd records with their entry arrays and the data of each entry. The
// order runs from the inside out, and next is saved before its node is freed.
void qb4_l_play_free_sgpd(qb4_com_t* com, qb4_sgpd* first)
{
    while (first) {
        qb4_sgpd* next = first->next;
        // The test of entries is needed because a box with zero-length entries has a non-zero
        // entries_read and no array.
        for (uint32_t i = 0; first->entries && i < first->entries_read; ++i)
            qb4_l_com_free(com, first->entries[i].data);
        qb4_l_com_free(com, first->entries);
        qb4_l_com_free(com, first);
        first = next;
    }
}

// Loads the group descriptions of an sgpd into memory, unlike sbgp, whose entries stay in the
// file. Entry lengths come from one of three places: the grouping type in version 0, a default in
// the header in version 1, or a 4-byte length before each entry when that default is 0. Entries
// cut off by the end of the box end the loop without an error, so entries_read may be smaller than
// entry_count.
qb4_retcode qb4_l_play_psr_sgpd(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_sgpd* out)
{
    uint8_t b[16];
    if (size < 8)
        return QB4_ERR_MALFORMED;
    qb4_retcode rc = qb4_l_fread_at(com, file, offset, b, 8);
    if (rc != QB4_OK)
        return rc;
    const uint32_t version = b[0];
    if (version > 1)
        return QB4_ERR_MALFORMED;
    const uint64_t header = version == 1 ? 16 : 12;
    if (size < header)
        return QB4_ERR_MALFORMED;
    rc = qb4_l_fread_at(com, file, offset, b, header);
    if (rc != QB4_OK)
        return rc;
    out->grouping_type = be32(b + 4);
    const uint32_t defaultLength = version == 1 ? be32(b + 8) : 0;
    // Version 0 carries no lengths, so they must be known from the grouping type. A type not
    // listed here gets 0 and takes the path below that counts entries without storing any.
    uint32_t fixed = 0;
    if (version == 0)
        fixed = out->grouping_type == T("tele") ? 1 : out->grouping_type == T("seig") ? 20 : 0;
    const uint32_t stated = be32(b + header - 4);
    // The array never holds more elements than the payload can describe: an entry takes at least its
    // length or, with a stored length, 4 bytes; zero-length entries are not stored at all.
    const uint64_t bytes = size - header;
    const uint64_t perEntry = version == 1 ? (defaultLength ? defaultLength : 4) : fixed;
    if (perEntry == 0) {
        // Entries of a fixed length 0 hold no bytes: all of them are read, none is stored.
        out->entry_count = stated;
        out->entries_read = stated;
        return QB4_OK;
    }
    // This bounds the allocation by the box size and not by the count in the file. With 60 bytes
    // of seig entries in version 0 the capacity is 60 / 20 = 3, even if the box states a million.
    uint64_t capacity = bytes / perEntry;
    if (capacity > stated)
        capacity = stated;
    out->entry_count = static_cast<uint32_t>(capacity);
    out->entries_read = 0;
    if (capacity == 0)
        return QB4_OK;
    out->entries = static_cast<qb4_sgpd_entry*>(qb4_l_com_malloc(com, QB4_MEM_GENERAL, capacity * sizeof(qb4_sgpd_entry)));
    if (!out->entries)
        return QB4_ERR_NOMEM;
    uint64_t at = offset + header;
    uint64_t left = bytes;
    // The capacity is an upper bound when each entry stores its length, so the loop also ends on
    // running out of bytes. With 20 bytes, a stated count of 5 and entries of 6 bytes, capacity is
    // 5 but each takes 4 + 6, so two are read and entry_count stays 5.
    while (out->entries_read < capacity) {
        uint64_t length = version == 1 ? defaultLength : fixed;
        if (version == 1 && defaultLength == 0) {
            if (left < 4)
                break;
            rc = qb4_l_fread_at(com, file, at, b, 4);
            if (rc != QB4_OK)
                break;
            length = be32(b);
            at += 4;
            left -= 4;
        }
        // An entry longer than the bytes left is not read at all. This break leaves rc at QB4_OK
        // and keeps the entries before it, unlike the breaks after a failed read.
        if (length > left)
            break;
        qb4_sgpd_entry& entry = out->entries[out->entries_read];
        entry.length = static_cast<uint32_t>(length);
        if (length > 0) {
            rc = readBody(com, file, at, length, &entry.data);
            if (rc != QB4_OK)
                break;
        }
        at += length;
        left -= length;
        // Raised after the entry is complete, so the cleanup below and qb4_l_play_free_sgpd go
        // through finished entries and do not touch array slots that were not filled.
        ++out->entries_read;
    }
    // Reached with an error when a read failed inside the loop. All entries are released and the
    // pointer and count are cleared, so the caller can free the bare record, as listGroup does,
    // without losing or double-freeing memory.
    if (rc != QB4_OK) {
        out->next = nullptr;
        for (uint32_t i = 0; i < out->entries_read; ++i)
            qb4_l_com_free(com, out->entries[i].data);
        qb4_l_com_free(com, out->entries);
        out->entries = nullptr;
        out->entries_read = 0;
        return rc;
    }
    return QB4_OK;
}

// Reads one trak in one of two modes, chosen by which record is given. With header set and use
// null it takes tkhd, the USMT box and the mdia headers. With header null and use set it takes
// tref, the edit list and the sample tables. One of the two must be set, as the branch without
// header writes through use.
qb4_retcode qb4_l_play_psr_trak(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_trak_hdgrp* header,
                                qb4_trak_smplgrp* use)
{
    bool tkhd = false, mdia = false, usmt = false, tref = false, edts = false;
    return walk(play, offset, size, [&](const qb4_box_com& box, uint32_t, bool&) -> qb4_retcode {
        const qb4_box_loc payload = loc(box.payload_offset, box.payload_size);
        if (box.type == T("mdia")) {
            if (mdia)
                return QB4_OK;
            mdia = true;
            return qb4_l_play_psr_mdia(play, box.payload_offset, box.payload_size, header, use);
        }
        if (header) {
            if (box.type == T("tkhd") && !tkhd) {
                // Sets the flag of the outer scope. The structure declared next has the same name
                // and hides it, so this line has to stay above that declaration.
                tkhd = true;
                qb4_tkhd_box tkhd{};
                const qb4_retcode rc = qb4_l_play_get_tkhd_info(play->com, play->file, payload.offset, payload.size,
                                                                &tkhd);
                if (rc != QB4_OK)
                    return rc;
                header->tkhd = payload;
                header->track_ID = tkhd.info.track_ID;
            } else if (box.type == T("uuid")) {
                return psrUsmt(play, box, &header->usmt, usmt);
            }
            return QB4_OK;
        }
        if (box.type == T("tref") && !tref) {
            tref = true;
            use->tref = payload;
        } else if (box.type == T("edts") && !edts) {
            edts = true;
            return firstChild(play, box, T("elst"), [&](const qb4_box_com& child) -> qb4_retcode {
                qb4_table_info elst{};
                const qb4_retcode rc = qb4_l_play_get_elst_info(play->com, play->file, child.payload_offset,
                                                                child.payload_size, &elst);
                if (rc != QB4_OK)
                    return rc;
                use->elst_version_flags = elst.version_flags;
                use->elst_entries = elst.entries;
                // An edit list entry has 20 bytes in version 1, with its 64-bit duration and time,
                // and 12 in version 0. A version 1 table of 45 bytes therefore holds 2 entries at
                // most, whatever count the box states.
                return qb4_l_play_get_entry_count(elst.entries.size, (elst.version_flags >> 24) == 1 ? 20 : 12,
                                                  elst.entry_count, &use->elst_count);
            });
        }
        return QB4_OK;
    });
}

// Builds the whole box model from the top-level boxes. Each case hands its box to a reader or to
// the parser of its level, which walk their own children in the same way. A repeated box is
// skipped in favour of the first, and unknown types are ignored. The first error ends the walk;
// what was built until then stays in play->top for the caller to release.
qb4_retcode qb4_l_play_psr_top(qb4_play_t* play, uint64_t offset, uint64_t size)
{
    qb4_top_hdgrp& top = play->top;
    bool moov = false, mdri = false;
    qb4_retcode rc = walk(play, offset, size, [&](const qb4_box_com& box, uint32_t, bool& stop) -> qb4_retcode {
        const qb4_box_loc payload = loc(box.payload_offset, box.payload_size);
        qb4_retcode r = QB4_OK;
        switch (box.type) {
        case T("ftyp"):
            if (!has(top.ftyp))
                top.ftyp = payload;
            break;
        case T("pdin"):
            if (has(top.pdin))
                break;
            {
                qb4_table_info pdin{};
                if ((r = qb4_l_play_get_pdin_info(play->com, play->file, payload.offset, payload.size, &pdin)) != QB4_OK)
                    return r;
                top.pdin = payload;
                top.pdin_entries = pdin.entries;
            }
            break;
        case T("bloc"):
            if (has(top.bloc))
                break;
            {
                qb4_bloc_box bloc{};
                if ((r = qb4_l_play_get_bloc_info(play->com, play->file, payload.offset, payload.size, &bloc)) != QB4_OK)
                    return r;
                top.bloc = payload;
            }
            break;
        case T("moov"):
            if (moov)
                break;
            // A flag is used here because the payload is stored only after the parse succeeds.
            // That way the MOOV status bit, which tests the payload, stands for a movie box that
            // was read to its end.
            moov = true;
            r = qb4_l_play_psr_moov(play, box.payload_offset, box.payload_size, &top.moov);
            if (r != QB4_OK)
                return r;
            top.moov.moov = loc(box.offset, box.size);
            top.moov.payload = payload;
            break;
        case T("meta"):
            if (has(top.meta))
                break;
            {
                qb4_table_info meta{};
                if ((r = qb4_l_play_get_meta_info(play->com, play->file, payload.offset, payload.size, &meta)) != QB4_OK)
                    return r;
                top.meta = payload;
                top.meta_children = meta.entries;
            }
            break;
        case T("mfra"):
            if (has(top.mfra.payload))
                break;
            r = qb4_l_play_psr_mfra(play, box.payload_offset, box.payload_size, &top.mfra);
            if (r != QB4_OK)
                return r;
            top.mfra.box = loc(box.offset, box.size);
            top.mfra.payload = payload;
            break;
        case T("moof"):
            // Only the first moof gets a record, however many fragments the walk passes. That is
            // enough to mark the file as fragmented and to give a place to start from.
            if (!top.moof_first) {
                auto* moof = alloc<qb4_moof>(play->com);
                if (!moof)
                    return QB4_ERR_NOMEM;
                moof->box = loc(box.offset, box.size);
                append(top.moof_first, top.moof_last, moof);
            }
            break;
        case T("mdri"):
            if (mdri)
                break;
            mdri = true;
            top.mdri = loc(box.offset, box.size);
            top.mdri_payload = payload;
            break;
        case T("uuid"): {
            uint32_t user[4];
            qb4_box_loc data{};
            int maker = 0;
            r = qb4_l_play_get_uuid_user_type(play->com, play->file, box.payload_offset, box.payload_size, user,
                                              &data, &maker);
            if (r != QB4_OK)
                return r;
            uint8_t raw[16];
            // Turns the four big-endian words back into bytes so they can be compared with kBook.
            // Byte 5, for example, is in word 1 and is shifted down by 24 - 8 * 1 = 16 bits.
            for (int i = 0; i < 16; ++i)
                raw[i] = static_cast<uint8_t>(user[i / 4] >> (24 - 8 * (i % 4)));
            bool book = true;
            for (int i = 0; i < 16; ++i)
                book = book && raw[i] == kBook[i];
            // Each of the four kinds is kept once. A second box of a kind fails its own test,
            // matches none of the others and is passed over without an error.
            if (book && !has(top.book.data)) {
                top.book.box = loc(box.offset, box.size);
                top.book.data = data;
            } else if (maker && user[0] == T("PROF") && !has(top.prof.data)) {
                qb4_table_info prof{};
                if ((r = qb4_l_play_get_uuid_prof_info(play->com, play->file, data.offset, data.size, &prof)) != QB4_OK)
                    return r;
                top.prof.box = loc(box.offset, box.size);
                top.prof.data = prof.entries;
                // The count stated in the box is passed as the maximum, so boxes after that many
                // are not listed, and a count of 0 lists nothing. LICI below has no such count and
                // passes -1.
                r = qb4_l_play_psr_uuid_entry(play, prof.entries.offset, prof.entries.size, prof.entry_count, &top.prof);
            } else if (maker && user[0] == T("LICI") && !has(top.lici.data)) {
                top.lici.box = loc(box.offset, box.size);
                top.lici.data = data;
                r = qb4_l_play_psr_uuid_entry(play, data.offset, data.size, -1, &top.lici);
            } else if (maker && user[0] == T("MTSD") && !has(top.mtsd.data)) {
                top.mtsd.box = loc(box.offset, box.size);
                top.mtsd.data = data;
            }
            if (r != QB4_OK)
                return r;
            break;
        }
        default:
            break;
        }
        // Without full_walk the walk ends at the first moof, so a long fragmented file is not read
        // box by box to its end when opened. Top-level boxes after that moof are then not
        // recorded; the mfra is looked for separately below.
        if (!play->full_walk && top.moof_first)
            stop = true;
        return QB4_OK;
    });
    // Looks from the end for an mfra the walk did not meet. This matters mostly when the walk
    // stopped at the first moof. The end of the walked range is passed as the file size, which is
    // right because qb4_play_init starts at offset 0 with the full size.
    if (rc == QB4_OK && top.moof_first && !has(top.mfra.payload))
        rc = qb4_l_play_psr_reverse_mfra_box(play, offset + size);
    return rc;
}

// Turns the box model into a set of presence bits and reads nothing from the file. Single boxes
// are judged by their recorded offset, lists by their first record. The bits say what the walk
// recorded, so a box behind the point where it stopped is not reported.
qb4_retcode qb4_l_play_get_box_status(const qb4_top_hdgrp* top, uint32_t* status)
{
    if (!top || !status)
        return QB4_ERR_ARG;
    uint32_t s = 0;
    const auto bit = [&](bool present, uint32_t value) { s |= present ? value : 0; };
    bit(has(top->moov.mehd), QB4_STATUS_MEHD);
    bit(top->moov.trex_first != nullptr, QB4_STATUS_TREX);
    bit(top->moof_first != nullptr, QB4_STATUS_MOOF);
    bit(has(top->mfra.payload), QB4_STATUS_MFRA);
    bit(has(top->ftyp), QB4_STATUS_FTYP);
    bit(has(top->prof.data), QB4_STATUS_PROF);
    bit(has(top->moov.payload), QB4_STATUS_MOOV);
    bit(has(top->moov.iods), QB4_STATUS_IODS);
    bit(has(top->lici.data), QB4_STATUS_LICI);
    bit(has(top->mtsd.data), QB4_STATUS_MTSD);
    bit(has(top->book.data), QB4_STATUS_BOOK);
    bit(has(top->mdri_payload), QB4_STATUS_MDRI);
    bit(top->moov.pssh_first != nullptr, QB4_STATUS_PSSH);
    // Tests the place of the box itself, not its payload. This works because a free box inside
    // moov lies behind the moov header and so cannot be at offset 0.
    bit(has(top->moov.free_box), QB4_STATUS_DRM_FREE);
    bit(has(top->pdin), QB4_STATUS_PDIN);
    bit(has(top->bloc), QB4_STATUS_BLOC);
    bit(has(top->moov.ainf), QB4_STATUS_AINF);
    bit(has(top->moov.meta), QB4_STATUS_MOOV_META);
    bit(has(top->meta), QB4_STATUS_FILE_META);
    *status = s;
    return QB4_OK;
}

// Frees a sample table record and the two group lists it owns. The sample tables themselves need
// no release, as the record holds only their file offsets. The record is not taken off any list,
// so the caller must fetch its next pointer first.
qb4_retcode qb4_l_play_free_trak_smplgrp(qb4_com_t* com, qb4_trak_smplgrp* record)
{
    if (!com)
        return QB4_ERR_ARG;
    if (!record)
        return QB4_OK;
    freeList(com, record->sbgp_first);
    qb4_l_play_free_sgpd(com, record->sgpd_first);
    qb4_l_com_free(com, record);
    return QB4_OK;
}

// Releases everything the top record owns, but not the record, which is a member of the
// qb4_play_t. It also serves for a model left half built by a failed open, since empty lists are
// simply passed over.
qb4_retcode qb4_l_play_free_top_hdgrp(qb4_com_t* com, qb4_top_hdgrp* top)
{
    if (!com)
        return QB4_ERR_ARG;
    if (!top)
        return QB4_OK;
    qb4_l_play_free_uuid(com, &top->prof);
    qb4_moov_hdgrp& moov = top->moov;
    qb4_l_play_free_uuid(com, &moov.usmt);
    // Tracks are freed one at a time because each owns a list of USMT entries that must go first.
    // Storing next in trak_first at every step leaves the list pointing at live records
    // throughout.
    while (moov.trak_first) {
        qb4_trak_hdgrp* next = moov.trak_first->next;
        qb4_l_play_free_uuid(com, &moov.trak_first->usmt);
        qb4_l_com_free(com, moov.trak_first);
        moov.trak_first = next;
    }
    moov.trak_last = nullptr;
    freeList(com, moov.trex_first);
    moov.trex_last = nullptr;
    freeList(com, moov.pssh_first);
    moov.pssh_last = nullptr;
    freeList(com, top->mfra.first);
    top->mfra.last = nullptr;
    freeList(com, top->moof_first);
    top->moof_last = nullptr;
    qb4_l_play_free_uuid(com, &top->mtsd);
    qb4_l_play_free_uuid(com, &top->lici);
    qb4_l_play_free_uuid(com, &top->book);
    // These records own lists as well, so each goes through its own release function. The next
    // pointer is read before the call, as the record is gone afterwards.
    while (top->used_first) {
        qb4_trak_smplgrp* next = top->used_first->next;
        qb4_l_play_free_trak_smplgrp(com, top->used_first);
        top->used_first = next;
    }
    top->used_last = nullptr;
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_trak_hdgrp_num(const qb4_trak_hdgrp* first, uint32_t* count)
{
    return countList(first, count);
}

qb4_retcode qb4_l_play_search_trak_hdgrp_by_index(qb4_trak_hdgrp* first, uint32_t index, qb4_trak_hdgrp** out)
{
    return nodeAt(first, index, out);
}

// Searches by the track number stored in the record, not by its position in the list, so the
// records may be in any order. Number 0 is refused with QB4_ERR_ARG, and a number with no record
// gives QB4_ERR_KIND. With out null the call just tells whether a record exists.
qb4_retcode qb4_l_play_search_trak_smplgrp_by_index(qb4_trak_smplgrp* first, uint32_t track, qb4_trak_smplgrp** out)
{
    if (track == 0)
        return QB4_ERR_ARG;
    for (; first; first = first->next) {
        if (first->track == track) {
            if (out)
                *out = first;
            return QB4_OK;
        }
    }
    return QB4_ERR_KIND;
}

// Gives the 1-based position of the track with this ID. If IDs repeat, the first in file order is
// found: for IDs 5, 7, 7 a search for 7 gives 2. A missing ID, or an empty list, gives
// QB4_ERR_ABSENT and leaves index as it was.
qb4_retcode qb4_l_play_search_trak_hdgrp_index_by_id(const qb4_trak_hdgrp* first, uint32_t track_ID, uint32_t* index)
{
    for (uint32_t i = 1; first; first = first->next, ++i) {
        if (first->track_ID == track_ID) {
            if (index)
                *index = i;
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
}

// Opens a reader: sets up memory, walks the file into the box model, derives the status bits and
// prepares the fragment cache if needed. After the steps that follow the allocation, rc is tested
// before the next one, so a failure falls through to a single cleanup. Both outputs are written on
// success alone.
qb4_retcode qb4_play_init(void* com, void* file, qb4_play_init_opt* options, void** play, uint32_t* status)
{
    if (!com || !file || !options || !play || !status)
        return QB4_ERR_ARG;
    auto* c = static_cast<qb4_com_t*>(com);
    // Has to come before the first allocation from this com, which is the reader itself in the
    // next step.
    qb4_retcode rc = qb4_l_com_init_mem_mgr(c, 1, options->memory_budget, options->cache_percent,
                                            sizeof(qb4_play_t) + 8);
    if (rc != QB4_OK)
        return rc;
    auto* p = alloc<qb4_play_t>(c);
    if (!p)
        return QB4_ERR_NOMEM;
    p->com = c;
    p->file = file;
    p->full_walk = options->full_walk;
    p->dece_option = options->dece_option;
    uint64_t size = 0;
    rc = qb4_l_fsize(c, file, &size);
    if (rc == QB4_OK)
        rc = qb4_l_play_psr_top(p, 0, size);
    uint32_t s = 0;
    if (rc == QB4_OK)
        rc = qb4_l_play_get_box_status(&p->top, &s);
    // A fragmented movie gets its fragment cache; its moov must describe the tracks the fragments continue.
    if (rc == QB4_OK && p->top.moov.trex_first && !p->fragment_cache) {
        if (!p->top.moov.trak_first)
            rc = QB4_ERR_MALFORMED;
        else
            rc = qb4_l_play_frgmnt_get_cache(c, p->dece_option, p->top.moov.trak_first, &p->fragment_cache);
    }
    if (rc != QB4_OK) {
        // The parsers leave their finished records linked in p->top when they fail, so closing the
        // half-built reader here releases them all.
        qb4_play_fin(p);
        return rc;
    }
    *play = p;
    *status = s;
    return QB4_OK;
}

// Closes a reader and accepts null. The com pointer is copied first because it is still needed for
// freeing the reader that holds it. The box model and the caches are released before p, as both
// are reached through it.
qb4_retcode qb4_play_fin(void* play)
{
    if (!play)
        return QB4_OK;
    qb4_play_t* p = toPlay(play);
    qb4_com_t* com = p->com;
    qb4_l_play_free_top_hdgrp(com, &p->top);
    qb4_l_play_cache_free(1, p);
    qb4_l_com_free(com, p);
    return QB4_OK;
}

} // extern "C"
