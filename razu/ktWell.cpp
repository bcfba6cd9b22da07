/*
 * Takes over seven raw arrays of well and perf data, checks that their sizes fit together and cuts
 * names and units out of the text ones. The constructor first sets the size of each unusable array
 * to 0, then Validate compares the sizes with the dimensions; both record failures in m_bValid.
 * The text getters limit their ranges themselves and give an empty string for an index out of
 * range.
 */
#include "ktWell.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

template <class T>
bool IsAligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

// A negative size, or a size without its array, makes the array unusable:
// it is then read as empty. Returns whether the pair was usable.
bool Normalise(AUptrArray<char>& array, int& size, bool numeric) {
    // Numeric arrays must also be aligned for int, as reading through a misaligned pointer is
    // undefined behaviour.
    bool usable = size >= 0 && (size == 0 || array) && (!numeric || !array || IsAligned<int>(array.get()));
    if (!usable) size = 0;
    return usable;
}

}  // namespace

ktWellCollection::ktWellCollection(int timeStep, AUptrArray<char> intePar, int inteParSize,
                                   AUptrArray<char> charPar, int charParSize, AUptrArray<char> wellAux,
                                   int wellAuxSize, AUptrArray<char> wellDesc, int wellDescSize,
                                   AUptrArray<char> wellDyn, int wellDynSize, AUptrArray<char> perfDesc,
                                   int perfDescSize, AUptrArray<char> perfDyn, int perfDynSize)
    : m_pIntePar(std::move(intePar)),
      m_nInteParSize(inteParSize),
      m_pCharPar(std::move(charPar)),
      m_nCharParSize(charParSize),
      m_pWellAux(std::move(wellAux)),
      m_nWellAuxSize(wellAuxSize),
      m_pWellDesc(std::move(wellDesc)),
      m_nWellDescSize(wellDescSize),
      m_pWellDyn(std::move(wellDyn)),
      m_nWellDynSize(wellDynSize),
      m_pPerfDesc(std::move(perfDesc)),
      m_nPerfDescSize(perfDescSize),
      m_pPerfDyn(std::move(perfDyn)),
      m_nPerfDynSize(perfDynSize),
      m_nTimeStep(timeStep) {
    // With &= every call runs even after a failure, so each bad size is zeroed; && would stop at
    // the first.
    m_bValid &= Normalise(m_pIntePar, m_nInteParSize, true);
    m_bValid &= Normalise(m_pCharPar, m_nCharParSize, false);
    m_bValid &= Normalise(m_pWellAux, m_nWellAuxSize, false);
    m_bValid &= Normalise(m_pWellDesc, m_nWellDescSize, true);
    m_bValid &= Normalise(m_pWellDyn, m_nWellDynSize, true);
    m_bValid &= Normalise(m_pPerfDesc, m_nPerfDescSize, true);
    m_bValid &= Normalise(m_pPerfDyn, m_nPerfDynSize, true);
    Validate();
}

void ktWellCollection::Validate() {
    if (m_nInteParSize < 67) {
        m_bValid = false;
        return;
    }
    // Held as long long so that the size products below are computed in 64 bits: 100000 wells
    // times 1000 slots times a width of 30 is 3000000000, beyond a 32-bit int.
    const long long wells = GetTotalWells();
    const long long slots = GetMaxPerfsofOneWell();
    const long long widths[4] = {GetWellDescDim0(), GetPerfDescDim0(), GetWellDynDim0(), GetPerfDynDim0()};
    if (wells < 0 || slots < 0 || GetTotalPerfs() < 0 ||
        std::any_of(widths, widths + 4, [](long long w) { return w < 0; })) {
        m_bValid = false;
        return;
    }
    // Without wells the widths and the other array sizes do not matter, so m_bValid keeps its
    // value.
    if (wells == 0) return;
    if (widths[0] < 11 || (slots > 0 && widths[1] < 6) || m_nWellDescSize < wells * widths[0] ||
        m_nPerfDescSize < wells * slots * widths[1] || m_nWellDynSize < wells * widths[2] ||
        m_nPerfDynSize < wells * slots * widths[3]) {
        m_bValid = false;
        return;
    }
    for (int w = 0; w < wells; ++w) {
        int perfs = GetTotalPerfs(w);
        if (perfs < 0 || perfs > slots) {
            m_bValid = false;
            return;
        }
    }
}

// The arguments first, count and size are in texts of nTextLength characters, not in single
// characters. NULs become blanks before trimming, so "P1" padded with NULs gives "P1".
CString ktWellCollection::TextAt(const AUptrArray<char>& array, int size, long long first, long long count) const {
    long long begin = std::max<long long>(first, 0);
    long long end = std::min<long long>(first + count, size);
    std::string text;
    for (long long t = begin; t < end; ++t) text.append(array.get() + t * nTextLength, nTextLength);
    std::replace(text.begin(), text.end(), '\0', ' ');
    size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return CString();
    size_t to = text.find_last_not_of(' ');
    return CString(text.substr(from, to - from + 1));
}

CString ktWellCollection::GetWellName(int w) const {
    int wells = GetTotalWells();
    if (w < 0 || w >= wells) return CString();
    // Each well owns an equal run of texts: 7 texts for 3 wells give a share of 2, so well 1 reads
    // texts 2 and 3 and the last text is unused. The check above also rules out a division by
    // zero.
    long long share = m_nWellAuxSize / wells;
    return TextAt(m_pWellAux, m_nWellAuxSize, w * share, share);
}

int ktWellCollection::GetTotalWellDynValues() const {
    return std::max(0, std::min(GetWellDynDim0(), m_nCharParSize));
}

CString ktWellCollection::GetWellDynName(int j) const {
    if (j < 0 || j >= GetTotalWellDynValues()) return CString();
    return TextAt(m_pCharPar, m_nCharParSize, j, 1);
}

int ktWellCollection::GetTotalPerfDynValues() const {
    long long wellNames = std::max(GetWellDynDim0(), 0);
    // Perf names follow the well names: with 8 texts, 5 well values and 4 perf values, 3 texts are
    // left, so the count is 3.
    long long left = std::max<long long>(m_nCharParSize - wellNames, 0);
    return static_cast<int>(std::max<long long>(0, std::min<long long>(GetPerfDynDim0(), left)));
}

CString ktWellCollection::GetPerfDynName(int j) const {
    if (j < 0 || j >= GetTotalPerfDynValues()) return CString();
    return TextAt(m_pCharPar, m_nCharParSize, static_cast<long long>(std::max(GetWellDynDim0(), 0)) + j, 1);
}

CString ktWellCollection::GetWellDynUnit(int j) const {
    if (j < 0 || j >= GetTotalWellDynValues()) return CString();
    // Units follow both blocks of names: with 5 well and 4 perf values, the well units start at
    // text 9.
    long long names = static_cast<long long>(std::max(GetWellDynDim0(), 0)) + std::max(GetPerfDynDim0(), 0);
    return TextAt(m_pCharPar, m_nCharParSize, names + j, 1);
}

CString ktWellCollection::GetPerfDynUnit(int j) const {
    if (j < 0 || j >= GetTotalPerfDynValues()) return CString();
    long long wellDim = std::max(GetWellDynDim0(), 0);
    // Perf units come after the well units, at 9 + 5 = 14 for the same dimensions; a unit past the
    // end of the array reads as empty.
    long long names = wellDim + std::max(GetPerfDynDim0(), 0);
    return TextAt(m_pCharPar, m_nCharParSize, names + wellDim + j, 1);
}
