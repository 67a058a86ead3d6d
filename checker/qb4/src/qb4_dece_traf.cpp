// DECE mode of the fragment engine: the DECE child boxes of the requested track's traf, charged to the
// track's fragment budget, their release, the auxiliary values of a located sample, and the view of the
// current traf that the moof queries read.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// The array parameter of five admits only four characters plus the terminator, and constexpr lets
// the result serve as a case label in the box switch below.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// An avcn payload beyond this is not an AVC configuration record a decoder could use.
constexpr uint64_t kAvcnLimit = 1u << 20;

// A zeroed cache-pool record charged to the track's fragment budget; 256 past the budget.
template <typename R>
qb4_retcode qb4_l_play_frgmnt_malloc_dece(qb4_com_t* com, qb4_frgmnt_track* state, uint32_t charge, R** out)
{
    // The charge is tested before allocating, so a refused record changes neither the pool nor
    // in_use. Filling the budget exactly is allowed: with a budget of 1000 and 900 in use, a
    // charge of 100 passes and 101 is refused.
    if (state->in_use + charge > state->frag_budget)
        return QB4_ERR_NOMEM;
    *out = alloc<R>(com, QB4_MEM_CACHE);
    if (!*out)
        return QB4_ERR_NOMEM;
    // Charged only once the allocation has succeeded; a failed one must leave in_use alone, since
    // no record exists whose release would give the charge back.
    state->in_use += charge;
    return QB4_OK;
}

// Frees a charged record; without a state (the cache's own release) nothing is given back.
template <typename R>
void qb4_l_play_frgmnt_free_dece(qb4_com_t* com, qb4_frgmnt_track* state, uint32_t charge, R*& record)
{
    // An empty slot returns before the accounting, so releasing the same slot twice gives its
    // charge back only once. That relies on the reference parameter, through which the caller's
    // own pointer is cleared below.
    if (!record)
        return;
    qb4_l_com_free(com, record);
    record = nullptr;
    // The charge passed here has to be the one used at allocation, because the record does not
    // store it. The subtraction stops at 0 rather than wrapping to a huge in_use that would refuse
    // every later record.
    if (state)
        state->in_use = state->in_use > charge ? state->in_use - charge : 0;
}

// Keeps a saio or saiz when no box of its kind is kept yet and it describes what the other kept box does;
// otherwise releases it.
template <typename Box>
void keepMatching(qb4_com_t* com, qb4_frgmnt_track* state, uint32_t charge, Box*& kept, Box* candidate, bool matches)
{
    // Takes over the candidate either way: it ends up in the kept slot or is freed with its charge
    // returned. The pointer is passed by value, so the caller's copy is not cleared and must not
    // be used afterwards.
    if (!kept && matches) {
        kept = candidate;
        return;
    }
    qb4_l_play_frgmnt_free_dece(com, state, charge, candidate);
}

// The type and parameter of a kept saio or saiz, 0 when none.
template <typename Box>
qb4_retcode effective(const Box* box, const qb4_frgmnt_track* state, const qb4_frgmnt_traf* traf, uint32_t* type,
                      uint32_t* parameter)
{
    // Both kinds of box go through the same resolution, using the track's auxiliary types and the
    // traf's sample description index, so that index must be set before the child boxes are
    // walked. The box is dereferenced here, so callers test a kept one for null first.
    return qb4_l_play_frgmnt_get_aux_box_type(box->version_flags, box->aux_info_type, box->aux_info_type_parameter,
                                              state->aux_type_count, state->aux_types,
                                              traf->sample_description_index, type, parameter);
}

} // namespace

extern "C" {

// Empties the traf's DECE slots but leaves the traf itself to its owner. The state may be null, in
// which case the records are freed without touching a budget. Each slot is cleared as it is
// released, so a second call finds nothing left to free.
qb4_retcode qb4_l_play_frgmnt_free_dece_traf(qb4_com_t* com, qb4_frgmnt_track* state, qb4_frgmnt_traf* traf)
{
    if (!com || !traf)
        return QB4_ERR_ARG;
    qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_TRIK, traf->trik);
    qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SAIO, traf->saio);
    qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SAIZ, traf->saiz);
    qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SUBS, traf->subs);
    // The head moves to the next node before the current one is freed, since the link lives inside
    // the record being released. Every node was charged separately and gives back its own charge.
    while (qb4_frgmnt_sbgp* s = traf->sbgp_first) {
        traf->sbgp_first = s->next;
        qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SBGP, s);
    }
    traf->sbgp_last = nullptr;
    // The sgpd list, avcn and senc were allocated without a charge, so they are freed without
    // adjusting in_use.
    qb4_l_play_free_sgpd(com, traf->sgpd_first);
    traf->sgpd_first = traf->sgpd_last = nullptr;
    qb4_l_play_free_avcn(com, traf->avcn);
    traf->avcn = nullptr;
    qb4_l_com_free(com, traf->senc);
    traf->senc = nullptr;
    return QB4_OK;
}

// Walks the traf's child boxes from parse_pos to its end and hangs what it finds on the traf. On
// an error the records attached so far stay there, still charged where they were, until
// qb4_l_play_frgmnt_free_dece_traf releases them. The trik and subs slots must be empty on entry:
// their seen flags live only for this call, and a new record overwrites the pointer.
qb4_retcode qb4_l_play_frgmnt_get_dece_traf_info(qb4_play_t* play, qb4_frgmnt_track* state, qb4_frgmnt_traf* traf)
{
    if (!play || !state || !traf)
        return QB4_ERR_ARG;
    qb4_com_t* com = play->com;
    void* file = play->file;
    qb4_retcode rc = QB4_OK;
    bool tfdtSeen = false, trikSeen = false, subsSeen = false;
    // A tail of eight bytes or fewer ends the walk without an error.
    for (uint64_t at = traf->parse_pos; at + 8 < traf->end;) {
        qb4_box_com box{};
        if ((rc = qb4_l_play_psr_box_com(com, file, at, traf->end - at, &box)) != QB4_OK)
            return rc;
        // Advancing before the switch lets every case leave with a plain break, including those
        // that skip a duplicate. The cases read through the offsets in box, not through at.
        at += box.size;
        switch (box.type) {
        case T("tfdt"): {
            if (tfdtSeen)
                break;
            tfdtSeen = true;
            uint8_t b[12];
            if (box.payload_size < 4)
                return QB4_ERR_MALFORMED;
            if ((rc = qb4_l_fread_at(com, file, box.payload_offset, b, 4)) != QB4_OK)
                return rc;
            // Four bytes of version and flags precede the time, which takes 8 bytes in version 1
            // and 4 in version 0, hence 12 or 8 in total. Only the version is read first, so a
            // short version 0 box is not asked for 12 bytes.
            const uint64_t wanted = b[0] == 1 ? 12 : 8;
            if (b[0] > 1 || box.payload_size < wanted)
                return QB4_ERR_MALFORMED;
            if ((rc = qb4_l_fread_at(com, file, box.payload_offset, b, wanted)) != QB4_OK)
                return rc;
            // Both times start at the decode time, so before any sample is added the traf spans an
            // empty interval.
            traf->start_time = traf->end_time = wanted == 12 ? be64(b + 4) : be32(b + 4);
            break;
        }
        case T("trik"):
            if (trikSeen)
                break;
            trikSeen = true;
            if ((rc = qb4_l_play_frgmnt_malloc_dece(com, state, QB4_DECE_CHARGE_TRIK, &traf->trik)) != QB4_OK)
                return rc;
            if ((rc = qb4_l_play_frgmnt_init_trik(com, file, &box, traf->trik)) != QB4_OK) {
                // Frees the half-initialised record and clears the slot, so that no later query
                // sees a trik whose fields were never filled in.
                qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_TRIK, traf->trik);
                return rc;
            }
            break;
        case T("avcn"): {
            if (traf->avcn)
                break;
            // Checked before readBody, so that a size claimed by the file cannot drive an
            // allocation beyond the limit.
            if (box.payload_size > kAvcnLimit)
                return QB4_ERR_MALFORMED;
            uint8_t* b = nullptr;
            if ((rc = readBody(com, file, box.payload_offset, box.payload_size, &b)) != QB4_OK)
                return rc;
            static const uint8_t kEmpty[1] = {0};
            // An empty payload may leave b null; the parser then gets a valid pointer with size 0
            // and decides itself whether that is acceptable.
            rc = qb4_l_play_psr_avcn(com, b ? b : kEmpty, box.payload_size, &traf->avcn);
            qb4_l_com_free(com, b);
            if (rc != QB4_OK)
                return rc;
            break;
        }
        case T("senc"): {
            if (traf->senc)
                break;
            uint8_t w[4];
            if (box.payload_size < 4)
                return QB4_ERR_MALFORMED;
            if ((rc = qb4_l_fread_at(com, file, box.payload_offset, w, 4)) != QB4_OK)
                return rc;
            // The first byte is the version, and only version 0 is accepted. Nothing past these
            // four bytes is read here; the sample query later needs only the flags.
            if (w[0] != 0)
                return QB4_ERR_MALFORMED;
            traf->senc = alloc<qb4_frgmnt_senc>(com);
            if (!traf->senc)
                return QB4_ERR_NOMEM;
            traf->senc->version_flags = be32(w);
            break;
        }
        case T("saio"):
        case T("saiz"): {
            const bool isSaio = box.type == T("saio");
            // The first kept box of each kind wins. One that was released for not matching leaves
            // its slot empty, so a later box of that kind still gets its chance.
            if (isSaio ? traf->saio != nullptr : traf->saiz != nullptr)
                break;
            uint32_t type = 0, parameter = 0, otherType = 0, otherParameter = 0;
            // Stays true when the other kind has not been kept yet: whichever box comes first is
            // accepted, and the second has to agree with it.
            bool matches = true;
            if (isSaio) {
                qb4_frgmnt_saio* s = nullptr;
                if ((rc = qb4_l_play_frgmnt_malloc_dece(com, state, QB4_DECE_CHARGE_SAIO, &s)) != QB4_OK)
                    return rc;
                rc = qb4_l_play_frgmnt_init_saio(com, file, &box, s);
                if (rc == QB4_OK)
                    rc = effective(s, state, traf, &type, &parameter);
                if (rc == QB4_OK && traf->saiz)
                    rc = effective(traf->saiz, state, traf, &otherType, &otherParameter);
                // One exit for a failure in parsing or in either type lookup; until keepMatching
                // runs, s belongs to this block and has to be released here.
                if (rc != QB4_OK) {
                    qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SAIO, s);
                    return rc;
                }
                if (traf->saiz)
                    matches = qb4_l_play_frgmnt_match_aux_box(type, parameter, otherType, otherParameter);
                keepMatching(com, state, QB4_DECE_CHARGE_SAIO, traf->saio, s, matches);
            } else {
                qb4_frgmnt_saiz* s = nullptr;
                if ((rc = qb4_l_play_frgmnt_malloc_dece(com, state, QB4_DECE_CHARGE_SAIZ, &s)) != QB4_OK)
                    return rc;
                rc = qb4_l_play_frgmnt_init_saiz(com, file, &box, s);
                if (rc == QB4_OK)
                    rc = effective(s, state, traf, &type, &parameter);
                if (rc == QB4_OK && traf->saio)
                    rc = effective(traf->saio, state, traf, &otherType, &otherParameter);
                if (rc != QB4_OK) {
                    qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SAIZ, s);
                    return rc;
                }
                // The saio values go first and the saiz values second, as in the branch above,
                // whichever of the two boxes was read last.
                if (traf->saio)
                    matches = qb4_l_play_frgmnt_match_aux_box(otherType, otherParameter, type, parameter);
                keepMatching(com, state, QB4_DECE_CHARGE_SAIZ, traf->saiz, s, matches);
            }
            break;
        }
        case T("sbgp"): {
            qb4_frgmnt_sbgp* s = nullptr;
            if ((rc = qb4_l_play_frgmnt_malloc_dece(com, state, QB4_DECE_CHARGE_SBGP, &s)) != QB4_OK)
                return rc;
            if ((rc = qb4_l_play_frgmnt_init_sbgp(com, file, &box, s)) != QB4_OK) {
                qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SBGP, s);
                return rc;
            }
            // Unlike the single-slot boxes, sbgp and sgpd may repeat, and all of them are kept in
            // file order.
            append(traf->sbgp_first, traf->sbgp_last, s);
            break;
        }
        case T("sgpd"): {
            auto* s = alloc<qb4_sgpd>(com);
            if (!s)
                return QB4_ERR_NOMEM;
            if ((rc = qb4_l_play_psr_sgpd(com, file, box.payload_offset, box.payload_size, s)) != QB4_OK) {
                qb4_l_com_free(com, s);
                return rc;
            }
            append(traf->sgpd_first, traf->sgpd_last, s);
            break;
        }
        case T("subs"):
            if (subsSeen)
                break;
            subsSeen = true;
            if (box.payload_size < 8)
                return QB4_ERR_MALFORMED;
            if ((rc = qb4_l_play_frgmnt_malloc_dece(com, state, QB4_DECE_CHARGE_SUBS, &traf->subs)) != QB4_OK)
                return rc;
            if ((rc = qb4_l_play_frgmnt_init_subs(com, file, &box, traf->subs)) != QB4_OK) {
                qb4_l_play_frgmnt_free_dece(com, state, QB4_DECE_CHARGE_SUBS, traf->subs);
                return rc;
            }
            break;
        default:
            break;
        }
    }
    return QB4_OK;
}

// Answers for the sample the cursor has located, so state->current and cursor.trun must be set.
// Sample numbers are 1-based within the traf. A non-zero run also asks for the auxiliary size up
// to the end of the trun.
qb4_retcode qb4_l_play_frgmnt_get_sample_info_dece(qb4_play_t* play, qb4_frgmnt_track* state, uint32_t traf_sample,
                                                   int32_t run, qb4_frgmnt_aux_info* out)
{
    if (!play || !state || !out || traf_sample == 0)
        return QB4_ERR_ARG;
    qb4_frgmnt_traf* traf = state->current;
    const qb4_frgmnt_trun* trun = state->cursor.trun;
    if (!traf || !trun)
        return QB4_ERR_ARG;
    qb4_com_t* com = play->com;
    void* file = play->file;
    // Results gather in a local, so a failure part-way leaves the caller's structure untouched.
    qb4_frgmnt_aux_info aux{};
    aux.moof_payload_offset = state->dece_slot.first_child;
    qb4_retcode rc = QB4_OK;
    if (traf->trik) {
        uint8_t v = 0;
        if ((rc = qb4_l_play_frgmnt_get_trik_entry(com, file, traf->trik, traf_sample, &v)) != QB4_OK)
            return rc;
        aux.aux_flags |= QB4_AUX_TRIK;
        // The entry packs two fields in a byte: the top two bits and the low six. For example 0x85
        // gives pic_type 2 and dependency_level 5.
        aux.pic_type = static_cast<uint8_t>(v >> 6);
        aux.dependency_level = static_cast<uint8_t>(v & 0x3F);
    }
    if (traf->senc) {
        aux.aux_flags |= QB4_AUX_SENC;
        aux.senc_flags = traf->senc->version_flags & 0xFFFFFFu;
    }
    // Sizes and offsets are useful only together, so with just one of the pair the flag stays
    // clear and the fields stay 0.
    if (traf->saio && traf->saiz) {
        aux.aux_flags |= QB4_AUX_INFO;
        qb4_frgmnt_saiz* saiz = traf->saiz;
        aux.saiz_flags = saiz->version_flags & 0xFFFFFFu;
        aux.aux_info_type = saiz->aux_info_type;
        aux.aux_info_type_parameter = saiz->aux_info_type_parameter;
        uint8_t size = 0;
        if ((rc = qb4_l_play_frgmnt_get_saiz_entry(com, file, saiz, traf_sample, &size)) != QB4_OK)
            return rc;
        aux.aux_info_size = size;
        // The last sample of the trun, inclusive: first_sample 11 with sample_count 5 gives 15.
        // Passing 0 means no run was requested.
        const uint32_t last = run ? trun->first_sample + trun->sample_count - 1 : 0;
        if (run && traf_sample < trun->first_sample)
            return QB4_ERR_INTERNAL;
        rc = qb4_l_play_frgmnt_calc_aux_offset(com, file, traf->saio, saiz, traf->base_data_offset, trun->number,
                                               trun->first_sample, traf_sample, last, &aux.aux_info_offset,
                                               &aux.run_aux_info_size);
        if (rc != QB4_OK)
            return rc;
    }
    qb4_l_memset(com, out, 0, sizeof(*out));
    qb4_l_memcpy(com, out, sizeof(*out), &aux, sizeof(aux));
    return QB4_OK;
}

// Hands out the traf's own pointers rather than copies, so the view holds only until that traf's
// boxes are released. Absent boxes appear as null.
qb4_retcode qb4_l_play_frgmnt_get_dece_view(qb4_play_t* play, uint32_t track, qb4_frgmnt_dece_view* out)
{
    if (!play || track == 0 || !out)
        return QB4_ERR_ARG;
    qb4_track_cache* entry = nullptr;
    if (qb4_l_play_cache_get_track(play, track, &entry) != QB4_OK || !entry || !entry->frgmnt)
        return QB4_ERR_KIND;
    const qb4_frgmnt_track* state = entry->frgmnt;
    const qb4_frgmnt_traf* traf = state->current;
    // A zero first_child marks a track with no DECE fragment located, and is reported with the
    // same code as a track that has no fragment state at all.
    if (!state->dece_slot.first_child || !traf)
        return QB4_ERR_KIND;
    *out = qb4_frgmnt_dece_view{traf->trik, traf->avcn, traf->saio, traf->saiz, traf->sbgp_first, traf->sgpd_first,
                                traf->subs, state->cursor.traf_sample};
    return QB4_OK;
}

} // extern "C"
