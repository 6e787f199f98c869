// The tables of the format rules: the 779 valid letter prefixes of type 1 as a set of
// 27000 bits (built at compile time from the list), the 300 sorted maker codes of type 5
// searched by bisection, and the check character of type 5 (weighted digit values
// modulo 11).
#include <array>
#include <cstring>

#include "engine/fieldreader/fld_rules.h"

namespace {

// Letter prefixes in Latin-1 (0xC4 'Ä', 0xD6 'Ö', 0xDC 'Ü').
constexpr const char* kPrefixes[] = {
    "A", "AA", "AB", "ABG", "AC", "AE", "AH", "AIB", "AIC", "AK", "AL", "ALF", "ALS", "ALZ", "AM",
    "AN", "ANA", "ANG", "ANK", "AP", "APD", "AR", "ARN", "ART", "AS", "ASD", "ASL", "ASZ", "AT",
    "AU", "AUR", "AW", "AZ", "AZE", "A\xD6", "B", "BA", "BAD", "BAR", "BB", "BBG", "BBL", "BC",
    "BCH", "BD", "BE", "BED", "BEI", "BEL", "BER", "BF", "BG", "BGD", "BGL", "BH", "BI", "BID",
    "BIN", "BIR", "BIT", "BIW", "BK", "BKS", "BL", "BLB", "BLK", "BM", "BN", "BNA", "BO", "BOG",
    "BOH", "BOR", "BOT", "BP", "BR", "BRA", "BRB", "BRG", "BRI", "BRK", "BRL", "BRV", "BS", "BSB",
    "BSK", "BT", "BTF", "BU", "BUL", "BW", "BWL", "BYL", "BZ", "BZA", "B\xD6", "B\xDC" "D",
    "B\xDC" "R", "B\xDC" "S", "B\xDC" "Z", "C", "CA", "CAS", "CB", "CE", "CHA", "CLP", "CLZ", "CO",
    "COC", "COE", "CR", "CUX", "CW", "D", "DA", "DAH", "DAN", "DAU", "DB", "DBR", "DD", "DE", "DEG",
    "DEL", "DGF", "DH", "DI", "DIL", "DIN", "DIZ", "DKB", "DL", "DLG", "DM", "DN", "DO", "DON",
    "DS", "DT", "DU", "DUD", "DW", "DZ", "D\xDC" "W", "E", "EA", "EB", "EBE", "EBN", "EBS", "ECK",
    "ED", "EE", "EF", "EG", "EH", "EHI", "EI", "EIC", "EIH", "EIL", "EIN", "EIS", "EL", "EM", "EMD",
    "EMS", "EN", "ER", "ERB", "ERH", "ERK", "ES", "ESA", "ESB", "ESW", "EU", "EUT", "EW", "F",
    "FAL", "FB", "FD", "FDB", "FDS", "FEU", "FF", "FFB", "FG", "FH", "FI", "FK", "FL", "FL\xD6",
    "FN", "FO", "FOR", "FR", "FRG", "FRI", "FRW", "FS", "FT", "FTL", "FW", "FZ", "F\xDC",
    "F\xDC" "S", "G", "GA", "GAN", "GAP", "GC", "GD", "GDB", "GE", "GEL", "GEM", "GEO", "GER", "GF",
    "GG", "GHA", "GHC", "GI", "GK", "GL", "GLA", "GM", "GMN", "GN", "GNT", "GOA", "GOH", "GP", "GR",
    "GRA", "GRH", "GRI", "GRM", "GRS", "GRZ", "GS", "GT", "GTH", "GUB", "GUN", "GV", "GVM", "GW",
    "GZ", "G\xD6", "G\xDC", "H", "HA", "HAB", "HAL", "HAM", "HAS", "HB", "HBN", "HBS", "HC", "HCH",
    "HD", "HDH", "HDL", "HE", "HEB", "HEF", "HEI", "HEL", "HER", "HET", "HF", "HG", "HGN", "HGW",
    "HH", "HHM", "HI", "HIG", "HIP", "HL", "HM", "HM\xDC", "HN", "HO", "HOG", "HOH", "HOL", "HOM",
    "HOR", "HOT", "HP", "HR", "HRO", "HS", "HSK", "HST", "HU", "HUS", "HV", "HVL", "HW", "HWI",
    "HX", "HY", "HZ", "H\xD6" "S", "H\xDC" "N", "IGB", "IK", "IL", "ILL", "IN", "IS", "IZ", "J",
    "JB", "JE", "JEV", "JL", "J\xDC" "L", "K", "KA", "KAR", "KB", "KC", "KE", "KEH", "KEL", "KEM",
    "KF", "KG", "KH", "KI", "KIB", "KK", "KL", "KLE", "KLZ", "KM", "KN", "KO", "KR", "KRU", "KS",
    "KT", "KU", "KUS", "KW", "KY", "KYF", "K\xD6" "N", "K\xD6" "T", "K\xD6" "Z", "K\xDC" "N", "L",
    "LA", "LAN", "LAT", "LAU", "LB", "LBS", "LBZ", "LC", "LD", "LDK", "LDS", "LE", "LEO", "LER",
    "LEV", "LF", "LG", "LH", "LI", "LIB", "LIF", "LIN", "LIP", "LK", "LL", "LM", "LN", "LOH", "LOS",
    "LP", "LR", "LS", "LSA", "LSN", "LSZ", "LU", "LUK", "LWL", "L\xD6", "L\xD6" "B", "L\xDC" "D",
    "L\xDC" "N", "M", "MA", "MAB", "MAI", "MAK", "MAL", "MAR", "MB", "MC", "MD", "ME", "MED", "MEG",
    "MEI", "MEK", "MEL", "MEP", "MER", "MES", "MET", "MG", "MGH", "MGN", "MH", "MHL", "MI", "MIL",
    "MK", "ML", "MM", "MN", "MO", "MOD", "MOL", "MON", "MOS", "MQ", "MR", "MS", "MSP", "MST", "MT",
    "MTK", "MTL", "MVL", "MW", "MY", "MYK", "MZ", "MZG", "M\xDC", "M\xDC" "B", "M\xDC" "L",
    "M\xDC" "N", "M\xDC" "R", "N", "NAB", "NAI", "NAU", "NB", "ND", "NDH", "NE", "NEA", "NEB",
    "NEC", "NEN", "NES", "NEU", "NEW", "NF", "NH", "NI", "NIB", "NK", "NL", "NM", "NMB", "NMS",
    "NOH", "NOL", "NOM", "NOR", "NP", "NR", "NRW", "NR\xDC", "NT", "NU", "NVP", "NW", "NWM", "NY",
    "NZ", "N\xD6", "OA", "OAL", "OB", "OBB", "OBG", "OC", "OCH", "OD", "OE", "OF", "OG", "OH",
    "OHA", "OHV", "OHZ", "OK", "OL", "OLD", "OP", "OPR", "OR", "OS", "OSL", "OTT", "OTW", "OVI",
    "OVL", "OVP", "OZ", "P", "PA", "PAF", "PAN", "PAR", "PB", "PCH", "PE", "PEG", "PER", "PF", "PI",
    "PIR", "PK", "PL", "PL\xD6", "PM", "PN", "PR", "PR\xDC", "PS", "PW", "PZ", "Q", "QFT", "QLB",
    "R", "RA", "RC", "RD", "RDG", "RE", "REG", "REH", "REI", "RG", "RH", "RI", "RID", "RIE", "RL",
    "RM", "RN", "RO", "ROD", "ROF", "ROH", "ROK", "ROL", "ROS", "ROT", "ROW", "RPL", "RS", "RSL",
    "RT", "RU", "RV", "RW", "RWL", "RY", "RZ", "R\xDC" "D", "R\xDC" "G", "S", "SAB", "SAD", "SAL",
    "SAN", "SAW", "SB", "SBG", "SBK", "SC", "SCZ", "SD", "SDH", "SDL", "SDT", "SE", "SEB", "SEE",
    "SEF", "SEL", "SF", "SFA", "SFB", "SFT", "SG", "SGH", "SH", "SHA", "SHG", "SHK", "SHL", "SI",
    "SIG", "SIM", "SK", "SL", "SLE", "SLF", "SLG", "SLN", "SLS", "SLZ", "SL\xDC", "SM", "SM\xDC",
    "SN", "SNH", "SO", "SOB", "SOG", "SOK", "SOL", "SON", "SP", "SPB", "SPN", "SPR", "SR", "SRB",
    "SRO", "ST", "STA", "STB", "STD", "STE", "STH", "STL", "STO", "SU", "SUL", "SW", "SWA", "SY",
    "SZ", "SZB", "S\xC4" "K", "S\xD6" "M", "S\xDC" "W", "TBB", "TE", "TET", "TF", "TG", "THL",
    "THW", "TIR", "TO", "TP", "TR", "TS", "TT", "TUT", "T\xD6" "L", "T\xD6" "N", "T\xDC", "UE",
    "UEM", "UER", "UFF", "UH", "UL", "UM", "UN", "USI", "V", "VAI", "VB", "VEC", "VER", "VIB",
    "VIE", "VIT", "VK", "VL", "VOF", "VOH", "VS", "W", "WA", "WAF", "WAK", "WAM", "WAN", "WAR",
    "WAT", "WB", "WBS", "WD", "WDA", "WE", "WEB", "WEG", "WEL", "WEM", "WEN", "WER", "WES", "WF",
    "WG", "WHV", "WI", "WIL", "WIS", "WIT", "WIZ", "WK", "WL", "WLG", "WM", "WMS", "WN", "WND",
    "WO", "WOB", "WOH", "WOL", "WOR", "WOS", "WR", "WRN", "WS", "WSF", "WST", "WSW", "WT", "WTL",
    "WTM", "WUG", "WUN", "WUR", "WW", "WZ", "WZL", "W\xDC", "W\xDC" "M", "X", "Y", "Z", "ZE", "ZEL",
    "ZI", "ZIG", "ZP", "ZR", "ZS", "ZW", "ZZ", "\xD6" "HR", "\xDC" "B",
};
constexpr int32_t kPrefixCount = sizeof(kPrefixes) / sizeof(kPrefixes[0]);
static_assert(kPrefixCount == 779, "the prefix list holds 779 prefixes");

constexpr int32_t letter_value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c == kFldAUml) return 27;
  if (c == kFldOUml) return 28;
  if (c == kFldUUml) return 29;
  return 0;
}

constexpr std::array<uint8_t, kFldPrefixBytes> build_prefix_table() {
  std::array<uint8_t, kFldPrefixBytes> t{};
  for (const char* p : kPrefixes) {
    int32_t v = 0, mul = 1;
    for (; *p != 0; ++p, mul *= 30) v += letter_value(static_cast<uint8_t>(*p)) * mul;
    t[v / 8] = static_cast<uint8_t>(t[v / 8] | (128 >> (v % 8)));
  }
  return t;
}
constexpr std::array<uint8_t, kFldPrefixBytes> kPrefixTable = build_prefix_table();

constexpr const char* kMakerCodes[] = {
    "J81", "J87", "JA3", "JA4", "JA7", "JAA", "JAB", "JAC", "JAL", "JB3", "JB4", "JB7", "JD1",
    "JD2", "JDA", "JE3", "JF1", "JF2", "JG1", "JH2", "JH4", "JHB", "JHG", "JHM", "JHN", "JKA",
    "JKB", "JM1", "JM2", "JM3", "JMA", "JMB", "JMP", "JMZ", "JN1", "JN3", "JN4", "JN6", "JN8",
    "JNA", "JNK", "JNX", "JP3", "JPA", "JS1", "JS2", "JS3", "JS4", "JSA", "JT1", "JT2", "JT3",
    "JT4", "JT5", "JT7", "JT8", "JTE", "JTU", "JTY", "JW1", "JW6", "JYA", "KL2", "KL7", "KLA",
    "KM4", "KM8", "KMF", "KNA", "KND", "KNE", "KNJ", "KPH", "NLT", "NMB", "NMH", "SA9", "SAB",
    "SAJ", "SAL", "SAR", "SAT", "SAX", "SAZ", "SBB", "SBC", "SBJ", "SBL", "SCA", "SCC", "SCE",
    "SCF", "SDB", "SDE", "SDF", "SDG", "SDH", "SDJ", "SDK", "SEY", "SFA", "SFD", "SHH", "SJN",
    "SKB", "SKF", "SLV", "SMA", "SMC", "SMT", "SMV", "SNE", "SNL", "SNZ", "SU9", "SUA", "SUJ",
    "SUK", "SUL", "SUN", "SUS", "SWC", "SX9", "TAW", "TK9", "TLJ", "TM9", "TMB", "TMK", "TMP",
    "TN1", "TNG", "TRA", "TRC", "TW0", "TYB", "UH9", "UN1", "UN2", "UN3", "UN9", "UU3", "V1Z",
    "V2Z", "V31", "V32", "V33", "V39", "VA0", "VAB", "VAN", "VBK", "VF1", "VF2", "VF3", "VF4",
    "VF5", "VF6", "VF7", "VF8", "VF9", "VFE", "VFN", "VGY", "VH1", "VJ1", "VJ4", "VJY", "VNE",
    "VS1", "VS5", "VS6", "VS7", "VS8", "VS9", "VSA", "VSC", "VSE", "VSG", "VSK", "VSS", "VSU",
    "VSX", "VTA", "VTB", "VTH", "VTL", "VTM", "VTP", "VTR", "VTS", "VTT", "VWA", "VX1", "VZ2",
    "W09", "W0L", "WAF", "WAG", "WAP", "WAU", "WB1", "WBA", "WBC", "WBL", "WBS", "WBU", "WCJ",
    "WDB", "WDC", "WDT", "WEA", "WEB", "WEC", "WF0", "WF1", "WGA", "WHB", "WHE", "WJM", "WK0",
    "WKE", "WKK", "WKN", "WMA", "WMI", "WMN", "WMU", "WP0", "WSE", "WSM", "WTA", "WV1", "WV2",
    "WV3", "WVM", "WVW", "WWW", "WXF", "XL9", "XLA", "XLB", "XLC", "XLD", "XLE", "XLF", "XLG",
    "XLH", "XLK", "XLL", "XLR", "XLT", "XLV", "XLW", "XLY", "XMC", "XMD", "XMG", "XMH", "XTA",
    "XTB", "XTE", "XTF", "XTH", "YA1", "YA3", "YA9", "YB1", "YB2", "YB4", "YB6", "YC1", "YD3",
    "YE1", "YE2", "YS2", "YS3", "YS4", "YV1", "YV2", "YV3", "Z2Z", "ZA9", "ZAA", "ZAM", "ZAR",
    "ZBB", "ZBD", "ZC2", "ZCF", "ZCM", "ZCZ", "ZDM", "ZFA", "ZFF", "ZGA", "ZGU", "ZHU", "ZLA",
    "ZX1",
};
constexpr int32_t kMakerCount = sizeof(kMakerCodes) / sizeof(kMakerCodes[0]);
static_assert(kMakerCount == 300, "the maker table holds 300 codes");

constexpr int32_t kCheckWeights[17] = {9, 8, 7, 6, 5, 4, 3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2};

int32_t check_value(char c) {
  if (c == 'O') return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'I') return c - 'A' + 1;
  if (c >= 'J' && c <= 'R') return c - 'J' + 1;
  if (c >= 'S' && c <= 'Z') return c - 'S' + 2;
  return 0;
}

}  // namespace

int32_t fld_prefix_letter_value(UCOD code) { return code < 256 ? letter_value(static_cast<uint8_t>(code)) : 0; }

const uint8_t* fld_prefix_table() { return kPrefixTable.data(); }

bool fld_is_prefix(int32_t value) {
  if (value < 0 || value >= kFldPrefixValues) return false;
  return (kPrefixTable[value / 8] & (128 >> (value % 8))) != 0;
}

bool fld_is_maker_code(const char* s) {
  if (std::strlen(s) != 3) return false;
  int32_t lo = 0, hi = kMakerCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t c = std::strcmp(s, kMakerCodes[mid]);
    if (c == 0) return true;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return false;
}

int32_t fld_maker_code_count() { return kMakerCount; }

const char* fld_maker_code(int32_t i) { return i >= 0 && i < kMakerCount ? kMakerCodes[i] : nullptr; }

char fld_check_char(const char* s) {
  const size_t n = std::strlen(s);
  if (n > 17) return 0;
  int32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += check_value(s[i]) * kCheckWeights[17 - n + i];
  const int32_t r = sum % 11;
  return r == 10 ? 'X' : static_cast<char>('0' + r);
}
