// Just enough of <windows.h> for the record and console text rules to build natively.
// Code page 1252 is mapped as Latin-1 (byte n <-> U+00nn, anything else becomes '?'), and
// code page 932 is a made-up double-byte page with the usual lead-byte ranges, so that both
// walks of the console text rules run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Windows' wchar_t is 16 bits and the record rules read UTF-16 through it. Linux's is 32,
// and -fshort-wchar would clash with the C library's wide functions, so the translation
// unit of the record rules is built with FUZZ_UTF16_WCHAR: after the standard headers are
// in, wchar_t there means char16_t. The rules' interface carries no wchar_t, so the two
// kinds of unit still link together.
#ifdef FUZZ_UTF16_WCHAR
#pragma clang diagnostic ignored "-Wkeyword-macro"
#define wchar_t char16_t
#endif

typedef uint8_t BYTE;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int BOOL;
typedef wchar_t WCHAR;
typedef char CHAR;
typedef const char* LPCCH;
typedef const wchar_t* LPCWCH;
typedef char* LPSTR;
typedef wchar_t* LPWSTR;
typedef BOOL* LPBOOL;

#define TRUE 1
#define FALSE 0
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x8
#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12

struct CPINFO
{
    UINT MaxCharSize;
    BYTE DefaultChar[MAX_DEFAULTCHAR];
    BYTE LeadByte[MAX_LEADBYTES];
};
typedef CPINFO* LPCPINFO;

namespace fuzzshim
{
const UINT CP_LATIN1 = 1252;
const UINT CP_FAKE_DBCS = 932;

inline UINT Resolve(UINT cp) { return cp == CP_ACP ? CP_LATIN1 : cp; }

inline bool IsLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsTrail(BYTE b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// One character of the made-up page: lead and trail give a CJK character, any other byte
// is itself.
inline wchar_t PairChar(BYTE lead, BYTE trail) { return static_cast<wchar_t>(0x4E00 + ((lead << 8 | trail) & 0x3FFF)); }
}

inline UINT GetACP() { return fuzzshim::CP_LATIN1; }

inline BOOL GetCPInfo(UINT cp, LPCPINFO p)
{
    cp = fuzzshim::Resolve(cp);
    if (cp != fuzzshim::CP_LATIN1 && cp != fuzzshim::CP_FAKE_DBCS)
        return FALSE;
    std::memset(p, 0, sizeof(*p));
    p->MaxCharSize = cp == fuzzshim::CP_FAKE_DBCS ? 2 : 1;
    p->DefaultChar[0] = '?';
    if (cp == fuzzshim::CP_FAKE_DBCS)
    {
        p->LeadByte[0] = 0x81; p->LeadByte[1] = 0x9F;
        p->LeadByte[2] = 0xE0; p->LeadByte[3] = 0xFC;
    }
    return TRUE;
}

inline BOOL IsDBCSLeadByteEx(UINT cp, BYTE b)
{
    return fuzzshim::Resolve(cp) == fuzzshim::CP_FAKE_DBCS && fuzzshim::IsLead(b);
}

// Returns 0 for an invalid sequence (a lone lead byte, a bad trail byte), as the real call
// does with MB_ERR_INVALID_CHARS; the caller under test must cope with a 0.
inline int MultiByteToWideChar(UINT cp, DWORD, LPCCH src, int cbSrc, LPWSTR dst, int cchDst)
{
    cp = fuzzshim::Resolve(cp);
    if (cp != fuzzshim::CP_LATIN1 && cp != fuzzshim::CP_FAKE_DBCS)
        return 0;
    if (cbSrc < 0)
        cbSrc = static_cast<int>(std::strlen(src)) + 1;
    int n = 0;
    for (int i = 0; i < cbSrc; ++i, ++n)
    {
        BYTE b = static_cast<BYTE>(src[i]);
        wchar_t ch = b;
        if (cp == fuzzshim::CP_FAKE_DBCS && fuzzshim::IsLead(b))
        {
            if (i + 1 >= cbSrc || !fuzzshim::IsTrail(static_cast<BYTE>(src[i + 1])))
                return 0;
            ch = fuzzshim::PairChar(b, static_cast<BYTE>(src[++i]));
        }
        if (cchDst != 0)
        {
            if (n >= cchDst)
                return 0;
            dst[n] = ch;
        }
    }
    return n;
}

// Latin-1 only: every character above U+00FF becomes the default character '?'.
inline int WideCharToMultiByte(UINT cp, DWORD, LPCWCH src, int cchSrc, LPSTR dst, int cbDst, const char*, LPBOOL pbUsedDefault)
{
    if (fuzzshim::Resolve(cp) != fuzzshim::CP_LATIN1)
        return 0;
    if (cchSrc < 0)
    {
        cchSrc = 0;
        while (src[cchSrc])
            ++cchSrc;
        ++cchSrc;
    }
    if (pbUsedDefault)
        *pbUsedDefault = FALSE;
    if (cbDst == 0)
        return cchSrc;
    if (cchSrc > cbDst)
        return 0;
    for (int i = 0; i < cchSrc; ++i)
    {
        uint16_t c = static_cast<uint16_t>(src[i]);
        dst[i] = c <= 0xFF ? static_cast<char>(c) : '?';
        if (c > 0xFF && pbUsedDefault)
            *pbUsedDefault = TRUE;
    }
    return cchSrc;
}
