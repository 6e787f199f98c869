// The candidate word list of a lexicon lookup and the stored forms of a word record. The
// list is one growing byte buffer of entries [n][lexicon byte][n compact codes] (compact
// code: bits 0-2 reading index, bits 3-7 variant); one lookup keeps at most 129 entries
// unless the sign-word acceptance lifts the limit. After a successful lookup the list can
// be appended to the word record's stored forms, a block [u16 byte length][entries] that
// the stored-form correction reads back; the block never grows past its 16-bit length.
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

constexpr int32_t kCandidateListStep = 1024;
constexpr int32_t kCandidateLimit = 128;  // entries held before the list refuses more

// Empty list of 1024 bytes; 0 or -1. Also clears the page's largest form count.
int32_t lex_candidates_create(DecisionContext* ctx);
void lex_candidates_free(DecisionContext* ctx);
void lex_reset_candidates(DecisionContext* ctx);
// Appends one entry; 0, -2 when the limited list is full (overflow flag set), -1 no memory.
int32_t lex_add_candidate(DecisionContext* ctx, const uint8_t* codes, int32_t n, int32_t lexicon_byte);
// Appends the list to the record's stored forms: the number of entries appended, 0 for an
// empty list or when the block would pass 65,535 bytes (the block stays as it was), -1
// when memory fails (the record's form count is then 0).
int32_t lex_store_candidates(DecisionContext* ctx, PageWordRecord* record);
// Hands the rest of one stored form to the next word record (a word hyphenated over a
// line end): the form whose length byte stands at `offset` of the record's block, without
// its first `skip` codes, becomes the next record's only stored form, with flags A bits
// 0x100 and 0x400 copied. 1 done; 0 when the rest is empty or longer than the next
// record's code count, the offset names no form, or the record is the page's last; -1 no
// memory (the next record's form count is then 0).
int32_t lex_copy_form_tail(DecisionContext* ctx, PageWordRecord* record, int32_t skip, int32_t offset);
// The collected-forms list of the stored-form correction (10-byte records): allocated for
// the page's largest form count when that is non-zero, grown on demand; 0 or -1.
int32_t lex_forms_list_alloc(DecisionContext* ctx);
int32_t lex_forms_list_ensure(DecisionContext* ctx);
void lex_forms_list_free(DecisionContext* ctx);
// Frees a record's stored forms.
void lex_free_forms(DecisionContext* ctx, PageWordRecord* record);
// Frees the stored forms of n records that have codes.
void lex_free_result_tree(DecisionContext* ctx, PageWordRecord* records, int32_t n);
