/* Checked table set-up and decoding for the probing library, put in place of its own by
 * tools/tablebases/fathom-checked. Every read of a table goes through an offset compared with
 * the length of its mapping first, so no byte of a file can send a read past it; a table
 * whose header, sizes or index do not hold together is refused, unmapped and dropped from
 * the library's tables (a WDL table from the hash, a DTZ table from its entry), with a reason
 * the engine can show. Compiled inside tbprobe.c: it uses the library's own types. */

struct PairsData {
  uint8_t *indexTable;
  uint16_t *sizeTable;
  uint8_t *data;
  uint16_t *offset;
  uint8_t *symLen;
  uint8_t *symPat;
  const uint8_t *fileEnd;  /* one past the mapping: no read of a block goes there */
  uint64_t tbSize, numIndices, numBlocks, realNumBlocks;
  uint32_t numSyms;
  uint8_t blockSize;
  uint8_t idxBits;
  uint8_t minLen;
  uint8_t maxLen;
  uint8_t constValue[2];
  uint64_t base[1];
};

/* Why the last set-up failed, for tb_checked_setup's caller. */
static char checked_reason[160];

static void checked_fail(const char *text)
{
  snprintf(checked_reason, sizeof(checked_reason), "%s", text);
}

/* The file of a table in one folder: a regular file opened for reading, or FD_ERR. Long
 * Windows paths are opened through the "\\?\" form, which has no MAX_PATH limit. */
static FD checked_open(const char *folder, const char *str, const char *suffix, size_t *size)
{
  size_t length = strlen(folder) + strlen(str) + strlen(suffix) + 2;
  char *file = (char *)malloc(length);
  if (!file) return FD_ERR;
  snprintf(file, length, "%s/%s%s", folder, str, suffix);
  FD fd;
#ifndef _WIN32
  fd = open(file, O_RDONLY | O_NONBLOCK);
  struct stat info;
  if (fd != FD_ERR && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    fd = FD_ERR;
    checked_fail("not a regular file");
  }
#else
  fd = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (fd == FD_ERR && length > 240) {
    char *full = (char *)malloc(length + 4096);
    if (full) {
      memcpy(full, "\\\\?\\", 4);
      DWORD got = GetFullPathNameA(file, (DWORD)(length + 4092), full + 4, NULL);
      if (got > 0 && got < length + 4092) {
        for (char *c = full; *c; c++)
          if (*c == '/') *c = '\\';
        fd = CreateFileA(full, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
      }
      free(full);
    }
  }
#endif
  free(file);
  *size = fd != FD_ERR ? file_size(fd) : 0;
  return fd;
}

/* Whether some folder of the path holds a file of this name: the table is listed, and set
 * up (or refused) on first use. */
static bool test_tb(const char *str, const char *suffix)
{
  for (int i = 0; i < numPaths; i++) {
    size_t size;
    FD fd = checked_open(paths[i], str, suffix, &size);
    if (fd != FD_ERR) {
      close_tb(fd);
      return true;
    }
  }
  return false;
}

/* A symbol is a leaf or a pair of earlier symbols; a pair that names a symbol out of range
 * or leads back to itself is refused (state: 0 not seen, 1 being expanded, 2 done). */
static bool checked_sym_len(struct PairsData *d, uint32_t s, uint8_t *state)
{
  uint8_t *w = d->symPat + 3 * s;
  uint32_t s2 = (w[2] << 4) | (w[1] >> 4);
  if (s2 == 0x0fff) {
    d->symLen[s] = 0;
  } else {
    uint32_t s1 = ((w[1] & 0xf) << 8) | w[0];
    if (s1 >= d->numSyms || s2 >= d->numSyms) return false;
    state[s] = 1;
    if (state[s1] == 1 || state[s2] == 1) return false;
    if (!state[s1] && !checked_sym_len(d, s1, state)) return false;
    if (!state[s2] && !checked_sym_len(d, s2, state)) return false;
    d->symLen[s] = (uint8_t)(d->symLen[s1] + d->symLen[s2] + 1);
  }
  state[s] = 2;
  return true;
}

/* The pieces of one encoding: the material of the table, pawns first where it has pawns,
 * and an order of the groups that names groups that exist. */
static bool checked_enc_info(struct EncInfo *ei, struct BaseEntry *be, const uint8_t *tb, int shift, int t,
                             const int enc, const int *pcs, size_t *tb_size)
{
  int count[16] = {0};
  bool morePawns = enc != PIECE_ENC && be->pawns[1] > 0;
  memset(ei->factor, 0, sizeof(ei->factor));
  for (int i = 0; i < be->num; i++) {
    int piece = (tb[i + 1 + morePawns] >> shift) & 0x0f;
    if ((piece & 7) == 0 || (piece & 7) > KING) {
      checked_fail("its header names a piece that does not exist");
      return false;
    }
    ei->pieces[i] = (uint8_t)piece;
    ei->norm[i] = 0;
    count[piece]++;
  }
  for (int piece = 0; piece < 16; piece++)
    if (count[piece] != pcs[piece]) {
      checked_fail("its header is of another material");
      return false;
    }
  if (enc != PIECE_ENC) {
    for (int i = 0; i < be->pawns[0] + be->pawns[1]; i++) {
      int first = i < be->pawns[0];
      if (TypeOfPiece(ei->pieces[i]) != PAWN ||
          ColorOfPiece(ei->pieces[i]) != ColorOfPiece(ei->pieces[first ? 0 : be->pawns[0]]) ||
          (!first && ColorOfPiece(ei->pieces[i]) == ColorOfPiece(ei->pieces[0]))) {
        checked_fail("its header does not list the pawns first");
        return false;
      }
    }
  }
  int order = (tb[0] >> shift) & 0x0f;
  int order2 = morePawns ? (tb[1] >> shift) & 0x0f : 0x0f;
  bool seen = false, seen2 = !morePawns;

  int k = ei->norm[0] = enc != PIECE_ENC ? be->pawns[0] : be->kk_enc ? 2 : 3;
  if (morePawns) {
    ei->norm[k] = be->pawns[1];
    k += ei->norm[k];
  }
  for (int i = k; i < be->num; i += ei->norm[i])
    for (int j = i; j < be->num && ei->pieces[j] == ei->pieces[i]; j++)
      ei->norm[i]++;

  int n = 64 - k;
  size_t f = 1;
  for (int i = 0; k < be->num || i == order || i == order2; i++) {
    if (i == order) {
      seen = true;
      ei->factor[0] = f;
      f *= enc == FILE_ENC ? PawnFactorFile[ei->norm[0] - 1][t]
         : enc == RANK_ENC ? PawnFactorRank[ei->norm[0] - 1][t]
         : be->kk_enc      ? 462
                           : 31332;
    } else if (i == order2) {
      seen2 = true;
      ei->factor[ei->norm[0]] = f;
      f *= subfactor(ei->norm[ei->norm[0]], 48 - ei->norm[0]);
    } else {
      ei->factor[k] = f;
      f *= subfactor(ei->norm[k], n);
      n -= ei->norm[k];
      k += ei->norm[k];
    }
  }
  if (!seen || !seen2 || order == order2) {
    checked_fail("its header orders the pieces wrongly");
    return false;
  }
  *tb_size = f;
  return true;
}

#define CHECKED_NEED(bytes)                          \
  do {                                               \
    if ((uint64_t)(bytes) > (uint64_t)(size - *pos)) { \
      checked_fail("cut short: it ends inside its header"); \
      return NULL;                                   \
    }                                                \
  } while (0)

/* One set of pairs: the symbols and their codes; sizes gets the lengths of the index, the
 * block sizes and the blocks. */
static struct PairsData *checked_pairs(uint8_t *base, size_t size, size_t *pos, size_t tb_size,
                                       uint64_t *sizes, uint8_t *flags, int type)
{
  CHECKED_NEED(2);
  uint8_t *data = base + *pos;
  *flags = data[0];
  if (data[0] & 0x80) {
    struct PairsData *d = (struct PairsData *)calloc(1, sizeof(struct PairsData));
    if (!d) return NULL;
    d->idxBits = 0;
    d->constValue[0] = type == WDL ? data[1] : 0;
    d->constValue[1] = 0;
    if (type == WDL && data[1] > 4) {
      free(d);
      checked_fail("its header holds a value out of range");
      return NULL;
    }
    *pos += 2;
    sizes[0] = sizes[1] = sizes[2] = 0;
    return d;
  }
  CHECKED_NEED(12);
  uint8_t blockSize = data[1];
  uint8_t idxBits = data[2];
  uint32_t realNumBlocks = read_le_u32(data + 4);
  uint64_t numBlocks = (uint64_t)realNumBlocks + data[3];
  int maxLen = data[8];
  int minLen = data[9];
  if (blockSize > 32 || idxBits < 1 || idxBits > 40 || minLen < 1 || maxLen < minLen || maxLen > 32) {
    checked_fail("its header holds impossible sizes");
    return NULL;
  }
  int h = maxLen - minLen + 1;
  CHECKED_NEED(12 + 2 * h);
  uint32_t numSyms = read_le_u16(data + 10 + 2 * h);
  if (numSyms == 0 || numSyms >= TB_MAX_SYMS) {
    checked_fail("its header holds impossible sizes");
    return NULL;
  }
  CHECKED_NEED(12 + 2 * h + 3 * numSyms + (numSyms & 1));
  struct PairsData *d =
      (struct PairsData *)calloc(1, sizeof(struct PairsData) + h * sizeof(uint64_t) + numSyms);
  if (!d) return NULL;
  d->blockSize = blockSize;
  d->idxBits = idxBits;
  d->offset = (uint16_t *)(&data[10]);
  d->symLen = (uint8_t *)d + sizeof(struct PairsData) + h * sizeof(uint64_t);
  d->symPat = &data[12 + 2 * h];
  d->minLen = (uint8_t)minLen;
  d->maxLen = (uint8_t)maxLen;
  d->numSyms = numSyms;
  d->fileEnd = base + size;
  *pos += 12 + 2 * h + 3 * numSyms + (numSyms & 1);

  d->tbSize = tb_size;
  d->numIndices = ((uint64_t)tb_size + (1ULL << idxBits) - 1) >> idxBits;
  d->numBlocks = numBlocks;
  d->realNumBlocks = realNumBlocks;
  sizes[0] = 6ULL * d->numIndices;
  sizes[1] = 2ULL * numBlocks;
  sizes[2] = (uint64_t)realNumBlocks << blockSize;

  uint8_t state[TB_MAX_SYMS];
  memset(state, 0, numSyms);
  for (uint32_t s = 0; s < numSyms; s++)
    if (!state[s] && !checked_sym_len(d, s, state)) {
      free(d);
      checked_fail("its symbol tree is broken");
      return NULL;
    }

  d->base[h - 1] = 0;
  for (int i = h - 2; i >= 0; i--)
    d->base[i] = (d->base[i + 1] + read_le_u16((uint8_t *)(d->offset + i)) -
                  read_le_u16((uint8_t *)(d->offset + i + 1))) / 2;
  for (int i = 0; i < h; i++)
    d->base[i] <<= 64 - (minLen + i);
  d->offset -= d->minLen;
  return d;
}

#undef CHECKED_NEED

static void checked_free_pairs(struct BaseEntry *be, int type)
{
  int num = num_tables(be, type);
  struct EncInfo *ei = first_ei(be, type);
  for (int t = 0; t < num; t++) {
    free(ei[t].precomp);
    ei[t].precomp = NULL;
    if (type != DTZ) {
      free(ei[num + t].precomp);
      ei[num + t].precomp = NULL;
    }
  }
}

/* Reads the header of a mapped table and lays out its parts, each checked to lie inside
 * the file, and the file to end where the header says. */
static bool checked_parse(struct BaseEntry *be, uint8_t *data, size_t size, int type, const int *pcs)
{
  if (type == DTM) {
    checked_fail("DTM tables are not read");
    return false;
  }
  if (size < 16 || (size & 63) != 16) {
    checked_fail("its length is not that of a table (cut short or padded)");
    return false;
  }
  if (read_le_u32(data) != tbMagic[type]) {
    checked_fail("it does not start as a table of its kind");
    return false;
  }
  bool split = type != DTZ && (data[4] & 0x01);
  size_t pos = 5;
  size_t tb_size[6][2];
  int num = num_tables(be, type);
  struct EncInfo *ei = first_ei(be, type);
  int enc = !be->hasPawns ? PIECE_ENC : type != DTM ? FILE_ENC : RANK_ENC;
  for (int t = 0; t < 2 * num; t++)
    if (type != DTZ || t < num) ei[t].precomp = NULL;

  size_t entry = be->num + 1 + (be->hasPawns && be->pawns[1]);
  for (int t = 0; t < num; t++) {
    if (size - pos < entry) {
      checked_fail("cut short: it ends inside its header");
      return false;
    }
    if (!checked_enc_info(&ei[t], be, data + pos, 0, t, enc, pcs, &tb_size[t][0])) return false;
    if (split && !checked_enc_info(&ei[num + t], be, data + pos, 4, t, enc, pcs, &tb_size[t][1])) return false;
    /* The side not stored keeps the pieces of the other, never garbage. */
    if (!split && type != DTZ) ei[num + t] = ei[t];
    pos += entry;
  }
  pos += pos & 1;

  uint64_t sizes[6][2][3];
  for (int t = 0; t < num; t++) {
    uint8_t flags;
    ei[t].precomp = checked_pairs(data, size, &pos, tb_size[t][0], sizes[t][0], &flags, type);
    if (!ei[t].precomp) goto fail;
    if (type == DTZ) {
      if (!be->hasPawns)
        PIECE(be)->dtzFlags = flags;
      else
        PAWN(be)->dtzFlags[t] = flags;
    }
    if (split) {
      ei[num + t].precomp = checked_pairs(data, size, &pos, tb_size[t][1], sizes[t][1], &flags, type);
      if (!ei[num + t].precomp) goto fail;
    } else if (type != DTZ) {
      ei[num + t].precomp = NULL;
    }
  }

  if (type == DTZ) {
    size_t start = pos;
    uint16_t(*mapIdx)[4] = be->hasPawns ? &PAWN(be)->dtzMapIdx[0] : &PIECE(be)->dtzMapIdx;
    uint8_t *flags = be->hasPawns ? &PAWN(be)->dtzFlags[0] : &PIECE(be)->dtzFlags;
    for (int t = 0; t < num; t++) {
      if (!(flags[t] & 2)) continue;
      if (flags[t] & 16) pos += pos & 1;
      for (int i = 0; i < 4; i++) {
        size_t wide = flags[t] & 16 ? 2 : 1;
        if (size - pos < wide + 1) goto short_header;
        mapIdx[t][i] = (uint16_t)(pos + 1 - start);
        pos += wide + wide * (wide == 2 ? read_le_u16(data + pos) : data[pos]);
        if (pos > size) goto short_header;
      }
    }
    *(be->hasPawns ? &PAWN(be)->dtzMap : &PIECE(be)->dtzMap) = data + start;
    *(be->hasPawns ? &PAWN(be)->dtzMapBytes : &PIECE(be)->dtzMapBytes) = pos - start;
    pos += pos & 1;
  }

  for (int part = 0; part < 3; part++) {
    for (int t = 0; t < num; t++) {
      for (int side = 0; side < 1 + split; side++) {
        struct PairsData *d = ei[side * num + t].precomp;
        if (part == 2) pos = (pos + 0x3f) & ~(size_t)0x3f;
        if (sizes[t][side][part] > (uint64_t)(size - (pos < size ? pos : size))) {
          checked_fail("cut short: its index or blocks run past its end");
          goto fail;
        }
        if (part == 0) d->indexTable = data + pos;
        if (part == 1) d->sizeTable = (uint16_t *)(data + pos);
        if (part == 2) d->data = data + pos;
        pos += (size_t)sizes[t][side][part];
      }
    }
  }
  /* The blocks are padded to 64 bytes, then the 16-byte checksum. */
  if (((pos + 0x3f) & ~(size_t)0x3f) + 16 != size) {
    checked_fail("its length does not match its header");
    goto fail;
  }
  return true;

short_header:
  checked_fail("cut short: it ends inside its header");
fail:
  checked_free_pairs(be, type);
  return false;
}

/* The men of a material named as in a file name ("KRvKB"), by the library's piece codes;
 * false for a letter that is no man. */
static bool checked_material(const char *material, int *pcs)
{
  int color = 0;
  for (int i = 0; i < 16; i++) pcs[i] = 0;
  for (const char *s = material; *s; s++) {
    if (*s == 'v') {
      color = 8;
    } else {
      int piece_type = char_to_piece_type(*s);
      if (!piece_type) return false;
      pcs[piece_type | color]++;
    }
  }
  return true;
}

/* Maps the table of a material from the first folder of the path, from folder first on,
 * where it is sound. */
static bool checked_init_from(struct BaseEntry *be, const char *str, int type, int first)
{
  int pcs[16];
  checked_fail("no folder holds it");
  if (!checked_material(str, pcs)) return false;
  for (int i = first; i < numPaths; i++) {
    size_t size;
    FD fd = checked_open(paths[i], str, tbSuffix[type], &size);
    if (fd == FD_ERR) continue;
    if (size == 0) {
      close_tb(fd);
      checked_fail("it is empty");
      continue;
    }
    map_t mapping;
    uint8_t *data = (uint8_t *)map_file(fd, &mapping);
    close_tb(fd);
    if (!data) {
      checked_fail("it cannot be mapped");
      continue;
    }
    if (checked_parse(be, data, size, type, pcs)) {
      be->data[type] = data;
      be->mapping[type] = mapping;
      be->checkedFolder[type] = i;
      return true;
    }
    unmap_file(data, mapping);
  }
  return false;
}

static bool init_table(struct BaseEntry *be, const char *str, int type)
{
  return checked_init_from(be, str, type, 0);
}

/* A table that failed to set up, out of the library's reach: a WDL table leaves the hash
 * (under both of its keys), a DTZ table its entry. */
static void checked_drop(struct BaseEntry *be, int type)
{
  if (type == WDL) {
    for (int i = 0; i < (1 << TB_HASHBITS); i++)
      if (tbHash[i].ptr == be) tbHash[i].ptr = NULL;
  } else if (type == DTZ) {
    be->hasDtz = false;
  } else {
    be->hasDtm = false;
  }
}

/* Reads 32 bits at p, or fails when they would lie past the mapping. */
#define CHECKED_READ32(p, out)                                       \
  do {                                                               \
    if ((const uint8_t *)(p) + 4 > d->fileEnd) return NULL;          \
    uint32_t raw_;                                                   \
    memcpy(&raw_, (p), 4);                                           \
    (out) = from_be_u32(raw_);                                       \
  } while (0)

/* The value at idx, or NULL when the table's index or blocks do not lead to one. A header
 * that stores one side to move of a material that needs both has no pairs for the other. */
static uint8_t *decompress_pairs(struct PairsData *d, size_t idx)
{
  if (!d) return NULL;
  if (!d->idxBits) return d->constValue;

  uint64_t mainIdx = (uint64_t)idx >> d->idxBits;
  if (mainIdx >= d->numIndices) return NULL;
  int64_t litIdx = (int64_t)(idx & (((size_t)1 << d->idxBits) - 1)) - ((int64_t)1 << (d->idxBits - 1));
  uint32_t block;
  memcpy(&block, d->indexTable + 6 * mainIdx, sizeof(block));
  block = from_le_u32(block);
  uint16_t idxOffset;
  memcpy(&idxOffset, d->indexTable + 6 * mainIdx + 4, sizeof(idxOffset));
  litIdx += from_le_u16(idxOffset);
  if (block >= d->numBlocks) return NULL;

  if (litIdx < 0) {
    while (litIdx < 0) {
      if (block == 0) return NULL;
      litIdx += (int64_t)read_le_u16(d->sizeTable + --block) + 1;
    }
  } else {
    while (litIdx > read_le_u16(d->sizeTable + block)) {
      litIdx -= (int64_t)read_le_u16(d->sizeTable + block++) + 1;
      if (block >= d->numBlocks) return NULL;
    }
  }
  if (block >= d->realNumBlocks) return NULL;

  const uint8_t *ptr = d->data + ((size_t)block << d->blockSize);
  int m = d->minLen;
  uint16_t *offset = d->offset;
  uint64_t *base = d->base - m;
  uint8_t *symLen = d->symLen;
  uint32_t sym, bitCnt, high, low;

  CHECKED_READ32(ptr, high);
  CHECKED_READ32(ptr + 4, low);
  uint64_t code = ((uint64_t)high << 32) | low;
  ptr += 8;
  bitCnt = 0;
  for (;;) {
    int l = m;
    while (code < base[l]) l++;
    sym = read_le_u16(offset + l);
    sym += (uint32_t)((code - base[l]) >> (64 - l));
    if (sym >= d->numSyms) return NULL;
    if (litIdx < (int)symLen[sym] + 1) break;
    litIdx -= (int)symLen[sym] + 1;
    code <<= l;
    bitCnt += l;
    if (bitCnt >= 32) {
      bitCnt -= 32;
      uint32_t tmp;
      CHECKED_READ32(ptr, tmp);
      ptr += 4;
      code |= (uint64_t)tmp << bitCnt;
    }
  }
  uint8_t *symPat = d->symPat;
  while (symLen[sym] != 0) {
    uint8_t *w = symPat + (3 * sym);
    int s1 = ((w[1] & 0xf) << 8) | w[0];
    if (litIdx < (int)symLen[s1] + 1)
      sym = s1;
    else {
      litIdx -= (int)symLen[s1] + 1;
      sym = (w[2] << 4) | (w[1] >> 4);
    }
  }
  return &symPat[3 * sym];
}

static bool checked_entry_any(uint64_t key)
{
  for (int i = 0; i < (1 << TB_HASHBITS); i++)
    if (tbHash[i].ptr && tbHash[i].key == key) return true;
  return false;
}

/* The entry of a material named as the library names its files ("KRvKB", not "KBvKR"),
 * or NULL. */
static struct BaseEntry *checked_entry(const char *material)
{
  int pcs[16];
  if (!checked_material(material, pcs)) return NULL;
  uint64_t key = calc_key_from_pcs(pcs, false);
  for (int i = 0; i < (1 << TB_HASHBITS); i++)
    if (tbHash[i].ptr && tbHash[i].key == key) return tbHash[i].ptr->key == key ? tbHash[i].ptr : NULL;
  return NULL;
}

bool tb_checked_setup(const char *material, bool dtz, char *reason, size_t reason_size)
{
  int type = dtz ? DTZ : WDL;
  struct BaseEntry *be = checked_entry(material);
  int pcs[16];
  if (!be && checked_material(material, pcs) && checked_entry_any(calc_key_from_pcs(pcs, false)))
    snprintf(reason, reason_size, "%s", "the library reads this material under its other name");
  else
    snprintf(reason, reason_size, "%s", "it cannot be opened as a file");
  if (!be || (dtz && !be->hasDtz)) return false;
  if (atomic_load_explicit(&be->ready[type], memory_order_acquire)) return true;
  bool ok;
  LOCK(tbMutex);
  ok = atomic_load_explicit(&be->ready[type], memory_order_relaxed);
  if (!ok) {
    char str[16];
    snprintf(str, sizeof(str), "%s", material);
    ok = init_table(be, str, type);
    if (ok)
      atomic_store_explicit(&be->ready[type], true, memory_order_release);
    else
      checked_drop(be, type);
  }
  UNLOCK(tbMutex);
  snprintf(reason, reason_size, "%s", ok ? "" : checked_reason);
  return ok;
}

/* A WDL table that was set up but fails a probe: set up again from the next folder that
 * holds it sound, or else out of the library's reach (unmapped, its pairs freed, gone from
 * the hash). Only before the material's DTZ table is set up. */
bool tb_checked_retry(const char *material)
{
  struct BaseEntry *be = checked_entry(material);
  if (!be || !atomic_load_explicit(&be->ready[WDL], memory_order_acquire)) return false;
  LOCK(tbMutex);
  int next = be->checkedFolder[WDL] + 1;
  free_tb_entry(be);
  char str[16];
  snprintf(str, sizeof(str), "%s", material);
  bool ok = checked_init_from(be, str, WDL, next);
  if (ok)
    atomic_store_explicit(&be->ready[WDL], true, memory_order_release);
  else
    checked_drop(be, WDL);
  UNLOCK(tbMutex);
  return ok;
}

/* The whole check of a set-up table: every index entry leads to a block, and every block
 * holds the number of values its size says, each code a symbol, each WDL value in range,
 * and the blocks together one value per position. */
static bool checked_walk(struct PairsData *d, int type, uint64_t *values)
{
  if (!d->idxBits) return true;
  for (uint64_t i = 0; i < d->numIndices; i++) {
    /* The entry's point is the middle of its stretch; the last stretch may end early. */
    uint64_t point = (i << d->idxBits) + ((uint64_t)1 << (d->idxBits - 1));
    size_t idx = (size_t)(point < d->tbSize ? point : d->tbSize - 1);
    if (!decompress_pairs(d, idx)) {
      checked_fail("an index entry leads to no value");
      return false;
    }
  }
  for (uint32_t s = 0; s < d->numSyms; s++) {
    uint8_t *w = d->symPat + 3 * s;
    if (type == WDL && d->symLen[s] == 0 && w[0] > 4) {
      checked_fail("a symbol holds a value out of range");
      return false;
    }
  }
  for (uint64_t b = 0; b < d->realNumBlocks; b++) {
    const uint8_t *ptr = d->data + ((size_t)b << d->blockSize);
    const uint8_t *end = ptr + ((size_t)1 << d->blockSize);
    int64_t left = (int64_t)read_le_u16(d->sizeTable + b) + 1;
    int m = d->minLen;
    uint64_t *base = d->base - m;
    uint32_t bitCnt = 0, high, low;
    uint64_t used = 0;
    CHECKED_READ32(ptr, high);
    CHECKED_READ32(ptr + 4, low);
    uint64_t code = ((uint64_t)high << 32) | low;
    ptr += 8;
    while (left > 0) {
      int l = m;
      while (code < base[l]) l++;
      uint32_t sym = read_le_u16(d->offset + l) + (uint32_t)((code - base[l]) >> (64 - l));
      used += l;
      if (sym >= d->numSyms || used > 8 * ((uint64_t)1 << d->blockSize)) {
        checked_fail("a block does not decode");
        return false;
      }
      left -= (int64_t)d->symLen[sym] + 1;
      code <<= l;
      bitCnt += l;
      if (bitCnt >= 32) {
        bitCnt -= 32;
        uint32_t tmp = 0;
        if (ptr + 4 <= end && ptr + 4 <= d->fileEnd) memcpy(&tmp, ptr, 4);
        ptr += 4;
        code |= (uint64_t)from_be_u32(tmp) << bitCnt;
      }
    }
    *values += (uint64_t)read_le_u16(d->sizeTable + b) + 1;
  }
  if (*values != d->tbSize) {
    checked_fail("its blocks hold another number of values than it has positions");
    return false;
  }
  return true;
}

bool tb_checked_walk(const char *material, bool dtz, char *reason, size_t reason_size)
{
  if (!tb_checked_setup(material, dtz, reason, reason_size)) return false;
  int type = dtz ? DTZ : WDL;
  struct BaseEntry *be = checked_entry(material);
  int num = num_tables(be, type);
  struct EncInfo *ei = first_ei(be, type);
  uint64_t values = 0;
  for (int t = 0; t < num; t++)
    for (int side = 0; side < (type == DTZ ? 1 : 2); side++) {
      struct PairsData *d = ei[side * num + t].precomp;
      values = 0;
      if (d && !checked_walk(d, type, &values)) {
        snprintf(reason, reason_size, "%s", checked_reason);
        return false;
      }
    }
  return true;
}

#undef CHECKED_READ32
